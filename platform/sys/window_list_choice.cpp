// Which desktop the switch list reads, decided when it is first needed: a
// Wayland session whose compositor publishes its toplevels lists them all
// (native and XWayland); otherwise the X server's list, as on an X desktop
// (and on a Wayland desktop without such a protocol: its X11 programs).
#include "wayland/wayland_desktop.h"
#include "window_list_source.h"
#include "x11_desktop.h"

std::shared_ptr<pm::sys::WindowListSource> pm::sys::DefaultWindowListSource() {
    if (auto wayland = ConnectWaylandDesktop()) return wayland;
    return std::make_shared<X11Desktop>();
}
