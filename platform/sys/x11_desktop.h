// The desktop's application windows as the X server and its window manager
// see them (EWMH): the switch list's source on an X desktop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "window_list_source.h"

struct xcb_connection_t;

namespace pm::sys {

// The X server's windows, read through EWMH: _NET_CLIENT_LIST in the
// window manager's order, filtered by ListedWindow.
class X11Desktop final : public WindowListSource {
public:
    X11Desktop();
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // False without an X server.
    bool Windows(const std::vector<std::uint64_t>& ownWindows, std::vector<DesktopWindow>* out) override;
    // _NET_ACTIVE_WINDOW: raise, show and activate.
    bool Activate(std::uint32_t window) override;
    // _NET_CLOSE_WINDOW: the window manager asks the window to close.
    bool Close(std::uint32_t window) override;

private:
    struct Atoms;
    bool ConnectLocked();
    void DisconnectLocked();
    std::uint32_t ServerTimeLocked();

    std::mutex mu_;
    xcb_connection_t* conn_ = nullptr;
    std::unique_ptr<Atoms> atoms_;
    int screen_ = 0;
    std::uint32_t root_ = 0;
    std::uint32_t timeWindow_ = 0;
    bool haveRes_ = false;
    bool ownersComparable_ = false;  // X-Resource's process ids are those of our list
    std::string host_;
    std::chrono::steady_clock::time_point retryAfter_{};
};

}  // namespace pm::sys
