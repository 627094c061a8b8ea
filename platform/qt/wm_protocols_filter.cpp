/*
 * Sorts the X events that Qt is about to handle and picks out the client messages for two window
 * manager protocols. The constructor interns the atoms these are matched against and installs the
 * filter only when that works. A result of true keeps an event from Qt; false lets Qt handle it as
 * usual, which is also how a ping ends.
 */
#include "wm_protocols_filter.h"

#include <QApplication>
#include <xcb/xcb.h>

#include "display_driver.h"
#include "frame_peer.h"
#include "x11_atom.h"

namespace pmqt {

WmProtocolsFilter::WmProtocolsFilter(QtDriver* driver) : driver_(driver) {
    // Null on any platform but X11; the filter then stays uninstalled.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) {
        return;
    }
    protocols_ = InternAtom(conn, "WM_PROTOCOLS");
    deleteWindow_ = InternAtom(conn, "WM_DELETE_WINDOW");
    ping_ = InternAtom(conn, "_NET_WM_PING");
    if (protocols_ == XCB_NONE) {
        return;
    }
    qApp->installNativeEventFilter(this);
    installed_ = true;
}

WmProtocolsFilter::~WmProtocolsFilter() {
    // qApp is null once the application object is gone, and there is nothing left to remove the
    // filter from.
    if (installed_ && qApp) {
        qApp->removeNativeEventFilter(this);
    }
}

bool WmProtocolsFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 0xA1 becomes 0x21, the client message
    // code.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->type != protocols_) {
        return false;
    }
    const std::uint32_t protocol = client->data.data32[0];
    // An atom that could not be interned is XCB_NONE and must not match a message whose first word
    // is 0.
    if (protocol != XCB_NONE && protocol == deleteWindow_) {
        return TakeCloseRequest(client->window);
    }
    if (protocol != XCB_NONE && protocol == ping_) {
        TakePlaceBeforePing(client->window);
    }
    return false;
}

bool WmProtocolsFilter::TakeCloseRequest(std::uint32_t window) {
    // Without a modal dialog Qt delivers the close event to the frame.
    if (!QApplication::activeModalWidget()) {
        return false;
    }
    const HWND frame = driver_->FrameOfNativeWindow(window);
    if (frame == 0) {
        return false;  // the box's own window: closing it answers the box
    }
    QtDriver::HandlerScope scope(driver_);
    pm::driver::RequestFrameClose(frame);
    return true;
}

void WmProtocolsFilter::TakePlaceBeforePing(std::uint32_t window) {
    // Our own answer comes back to the root window: no frame's. Qt answers.
    if (auto* frame = dynamic_cast<FramePeer*>(driver_->PeerOf(driver_->FrameOfNativeWindow(window)))) {
        frame->ReportGeometry();
    }
}

}  // namespace pmqt
