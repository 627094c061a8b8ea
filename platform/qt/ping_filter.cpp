/*
 * Watches the native X events for the window manager's ping and has the pinged frame report its
 * geometry before Qt handles the event. The constructor installs the filter only when there is an
 * X connection and both atoms are known; installed_ tells the destructor whether there is anything
 * to remove.
 */
#include "ping_filter.h"

#include <QApplication>
#include <xcb/xcb.h>

#include "display_driver.h"
#include "frame_peer.h"
#include "x11_atom.h"

namespace pmqt {

PingFilter::PingFilter(QtDriver* driver) : driver_(driver) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) {
        return;
    }
    protocols_ = InternAtom(conn, "WM_PROTOCOLS");
    ping_ = InternAtom(conn, "_NET_WM_PING");
    if (protocols_ == XCB_NONE || ping_ == XCB_NONE) {
        return;
    }
    qApp->installNativeEventFilter(this);
    installed_ = true;
}

PingFilter::~PingFilter() {
    // The application object may be gone already, and its filter list with it.
    if (installed_ && qApp) {
        qApp->removeNativeEventFilter(this);
    }
}

bool PingFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client. Without the mask, a client message (33)
    // sent that way would arrive as 161 and be missed.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // The format is tested first, since data32 is meaningful only for 32-bit data.
    if (client->format != 32 || client->type != protocols_ || client->data.data32[0] != ping_) {
        return false;
    }
    // Our own answer comes back to the root window: no frame's.
    if (auto* frame = dynamic_cast<FramePeer*>(driver_->PeerOf(driver_->FrameOfNativeWindow(client->window)))) {
        frame->ReportGeometry();
    }
    return false;  // Qt answers
}

}  // namespace pmqt
