#include "core/clock.h"

#include <atomic>
#include <chrono>

namespace pm::internal {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<ULONG> g_manualNow{0};

ULONG RealNowMs() {
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

ULONG ClockNowMs() { return g_manual.load() ? g_manualNow.load() : RealNowMs(); }

bool ClockIsManual() { return g_manual.load(); }

void ClockSetManual(bool on) {
    // The manual clock starts where the real one stands, so timers started
    // before the switch keep sensible due times.
    if (on && !g_manual.load()) g_manualNow.store(RealNowMs());
    g_manual.store(on);
}

void ClockAdvance(ULONG ms) { g_manualNow.fetch_add(ms); }

}  // namespace pm::internal
