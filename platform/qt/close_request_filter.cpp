/*
 * Picks the window manager's delete message out of the X events and, while a modal widget is
 * active, turns it into a close request to the core. The constructor fetches the two atoms to
 * compare with and installs the filter only when both exist. An event it does not take returns
 * false and goes on to Qt.
 */
#include "close_request_filter.h"

#include <QApplication>
#include <xcb/xcb.h>

#include "display_driver.h"
#include "x11_atom.h"

namespace pmqt {

CloseRequestFilter::CloseRequestFilter(QtDriver* driver) : driver_(driver) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) {
        return;
    }
    protocols_ = InternAtom(conn, "WM_PROTOCOLS");
    deleteWindow_ = InternAtom(conn, "WM_DELETE_WINDOW");
    if (protocols_ == XCB_NONE || deleteWindow_ == XCB_NONE) {
        return;
    }
    qApp->installNativeEventFilter(this);
    installed_ = true;
}

CloseRequestFilter::~CloseRequestFilter() {
    if (installed_ && qApp) {
        qApp->removeNativeEventFilter(this);
    }
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client; masked off, 0xA1 and 0x21 both count as a
    // client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->type != protocols_ || client->data.data32[0] != deleteWindow_) {
        return false;
    }
    // Without a modal dialog Qt delivers the close event to the frame.
    if (!QApplication::activeModalWidget()) {
        return false;
    }
    const HWND frame = driver_->FrameOfNativeWindow(client->window);
    if (frame == 0) {
        return false;  // the box's own window: closing it answers the box
    }
    QtDriver::HandlerScope scope(driver_);
    pm::driver::RequestFrameClose(frame);
    return true;
}

}  // namespace pmqt
