// Ends the test run with a message instead of hanging CI when something a
// test waits for never happens.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

class Watchdog {
public:
    explicit Watchdog(const char* what, int seconds = 20) : what_(what) {
        thread_ = std::thread([this, seconds] {
            std::unique_lock lk(m_);
            if (!cv_.wait_for(lk, std::chrono::seconds(seconds), [this] { return stop_; })) {
                std::fprintf(stderr, "watchdog: '%s' did not finish in %d s\n", what_, seconds);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lk(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    const char* what_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace testsupport
