// The desktop's application windows as the X server and its window manager
// see them (EWMH), for the switch list.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace pm::sys {

struct X11Client {
    std::uint32_t window = 0;
    std::uint32_t pid = 0;  // 0 when unknown or on another host
    std::string title;      // UTF-8, at most 63 bytes
};

class X11Desktop {
public:
    static X11Desktop& Instance();
    ~X11Desktop();

    // The windows of _NET_CLIENT_LIST in the window manager's order, minus
    // panels, the desktop window, windows kept off task bars and our own
    // windows. False without an X server.
    bool Clients(std::vector<X11Client>* out);
    // _NET_ACTIVE_WINDOW: raise, show and activate.
    bool Activate(std::uint32_t window);
    // _NET_CLOSE_WINDOW: the window manager asks the window to close.
    bool Close(std::uint32_t window);

private:
    struct Atoms;
    X11Desktop();
    bool ConnectLocked();
    void DisconnectLocked();
    std::uint32_t ServerTimeLocked();
    std::uint32_t ResourcePidLocked(std::uint32_t window);

    std::mutex mu_;
    xcb_connection_t* conn_ = nullptr;
    std::unique_ptr<Atoms> atoms_;
    int screen_ = 0;
    std::uint32_t root_ = 0;
    std::uint32_t timeWindow_ = 0;
    bool haveRes_ = false;
    std::string host_;
    std::uint32_t ownPid_ = 0;
    std::chrono::steady_clock::time_point retryAfter_{};
};

}  // namespace pm::sys
