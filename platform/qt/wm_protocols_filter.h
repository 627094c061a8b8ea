// The window manager's protocol messages (WM_PROTOCOLS) that Qt alone would
// handle wrongly for the program: a close request for a frame that a message
// box blocks, and a ping answered before the frame's place reached the core.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>

namespace pmqt {

class QtDriver;

// WM_DELETE_WINDOW: Qt drops the close request of a window that an
// application-modal dialog blocks, and every message box is one: closing the
// program would wait for an answer. While a modal dialog is open the filter
// takes the request and hands it to the core, which closes the open boxes
// first.
//
// _NET_WM_PING: Qt answers a ping while it reads the X events, before it
// delivers the resize and move events it read just ahead of it; on a busy
// machine several pings may be read and answered in that one pass. Whoever
// pinged learns that the program is alive while the core does not yet know
// the place the window was given: an end from outside right then (a signal
// with the display stopped) would save the place before. The filter has the
// pinged frame take the place the window system reported before Qt answers.
//
// Without X (offscreen, Wayland) it is not installed.
class WmProtocolsFilter final : public QAbstractNativeEventFilter {
public:
    explicit WmProtocolsFilter(QtDriver* driver);
    ~WmProtocolsFilter() override;
    WmProtocolsFilter(const WmProtocolsFilter&) = delete;
    WmProtocolsFilter& operator=(const WmProtocolsFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // True when the close request was taken (Qt must not see it).
    bool TakeCloseRequest(std::uint32_t window);
    void TakePlaceBeforePing(std::uint32_t window);

    QtDriver* driver_;
    bool installed_ = false;
    std::uint32_t protocols_ = 0;     // WM_PROTOCOLS
    std::uint32_t deleteWindow_ = 0;  // WM_DELETE_WINDOW
    std::uint32_t ping_ = 0;          // _NET_WM_PING
};

}  // namespace pmqt
