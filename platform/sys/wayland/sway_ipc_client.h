// A client of sway's IPC socket ($SWAYSOCK) on a connection and a thread of
// its own: it subscribes to window events, reads the tree once and keeps
// the views (with their process ids) up to date.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sway_views.h"

namespace pm::sys {

class SwayIpcClient {
public:
    // Connects to the socket at `path`; null when that fails.
    static std::unique_ptr<SwayIpcClient> Start(const std::string& path);
    ~SwayIpcClient();
    SwayIpcClient(const SwayIpcClient&) = delete;
    SwayIpcClient& operator=(const SwayIpcClient&) = delete;

    // The views as the last message left them; empty before the tree came
    // and after sway went away.
    std::vector<SwayView> Views() const;
    // True once the tree has been read and while the connection lasts.
    bool Ready() const;
    // Counts every change; WaitForChange waits until it passes `seen`.
    std::uint64_t Generation() const;
    bool WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;

private:
    SwayIpcClient(int fd, int wakeFd);
    void Run();
    bool ReadMessage(std::uint32_t* type, std::string* payload);
    bool ReadFully(void* buffer, std::size_t size);
    void Changed();

    int fd_;
    int wakeFd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    SwayViews views_;
    bool ready_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace pm::sys
