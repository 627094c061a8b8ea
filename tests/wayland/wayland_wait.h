// Bounded waits for the Wayland tests: the client threads update their
// models on their own time, so a test waits for a condition, never for a
// fixed time, and fails with what it saw.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace wltest {

using namespace std::chrono_literals;
constexpr auto kWait = 20s;  // a loaded machine may be slow; failing is graceful

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWait) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace wltest
