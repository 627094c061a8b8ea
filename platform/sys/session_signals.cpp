// Signals turned into the end of the session. The handler only writes the
// signal's number into a pipe (async-signal-safe); a watcher thread reads it,
// has the program save and ends the session with ordinary platform calls.
#include "session_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "pm/session.h"

namespace pm::sys {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipeWrite = -1;
// Monotonic time of the first signal in milliseconds (0: none yet).
std::atomic<std::int64_t> g_firstSignalMs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "used in a signal handler");

std::int64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);                               // async-signal-safe
    return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000 + 1;  // never 0
}

void OnSignal(int signo) {
    const int saved = errno;
    const std::int64_t now = NowMs();
    std::int64_t first = 0;
    if (g_firstSignalMs.compare_exchange_strong(first, now)) {
        const char byte = static_cast<char>(signo);
        // Non-blocking: a full pipe already holds a request to end.
        [[maybe_unused]] ssize_t n = write(g_pipeWrite, &byte, 1);
    } else if (now - first >= kGraceMs) {
        // The program did not end after the first request: end it now.
        ::signal(signo, SIG_DFL);
        ::raise(signo);
    }
    // Within the grace period (a double Ctrl+C): the first request stands.
    errno = saved;
}

void EndTheSession() {
    switch (SaveForEnd()) {
    case EndSave::Nothing:
        // Nothing of this run to keep yet: no reason to wait for anything.
        ExitAfterSaving(0);
    case EndSave::NoSaver:
        EndSession();
        return;
    case EndSave::Saved:
        EndSession();
        // The settings are written. The windows' own shutdown may still wait
        // for a display that does not answer; it gets a few seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(kEndLimitMs));
        ExitAfterSaving(0);
    }
}

void Watch(int pipeRead) {
    char byte = 0;
    for (;;) {
        ssize_t n = read(pipeRead, &byte, 1);
        if (n == 1) {
            EndTheSession();
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

}  // namespace

bool EndSessionOnSignals() {
    if (g_pipeWrite >= 0) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    g_pipeWrite = fds[1];
    std::thread(Watch, fds[0]).detach();

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int signo : kSignals) sigaddset(&sa.sa_mask, signo);
    sa.sa_flags = SA_RESTART;
    for (int signo : kSignals) sigaction(signo, &sa, nullptr);
    return true;
}

}  // namespace pm::sys
