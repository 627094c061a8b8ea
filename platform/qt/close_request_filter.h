// The window manager's close request for a frame that a message box blocks.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>

namespace pmqt {

class QtDriver;

// Qt drops the close request (WM_DELETE_WINDOW) of a window that an
// application-modal dialog blocks, and every message box is one: closing
// the program would wait for an answer. This filter takes the request from
// the X event stream while a modal dialog is open and hands it to the core,
// which closes the open boxes first. Without X (offscreen, Wayland) it is
// not installed.
class CloseRequestFilter final : public QAbstractNativeEventFilter {
public:
    explicit CloseRequestFilter(QtDriver* driver);
    ~CloseRequestFilter() override;
    CloseRequestFilter(const CloseRequestFilter&) = delete;
    CloseRequestFilter& operator=(const CloseRequestFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QtDriver* driver_;
    bool installed_ = false;
    std::uint32_t protocols_ = 0;     // WM_PROTOCOLS
    std::uint32_t deleteWindow_ = 0;  // WM_DELETE_WINDOW
};

}  // namespace pmqt
