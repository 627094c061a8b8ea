// The window manager's ping (_NET_WM_PING) answered with the frame's place
// taken.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>

namespace pmqt {

class QtDriver;

// Qt answers a ping while it reads the X events, before it delivers the
// resize and move events it read just ahead of it; on a busy machine
// several pings may be read and answered in that one pass. Whoever pinged
// learns that the program is alive, and the core would still not know the
// place the window was given before the ping: an end from outside right
// then (a signal with the display stopped) would save the place before.
// This filter has the pinged frame take the place the window system
// reported before Qt answers. Without X (offscreen, Wayland) it is not
// installed.
class PingFilter final : public QAbstractNativeEventFilter {
public:
    explicit PingFilter(QtDriver* driver);
    ~PingFilter() override;
    PingFilter(const PingFilter&) = delete;
    PingFilter& operator=(const PingFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QtDriver* driver_;
    bool installed_ = false;
    std::uint32_t protocols_ = 0;  // WM_PROTOCOLS
    std::uint32_t ping_ = 0;       // _NET_WM_PING
};

}  // namespace pmqt
