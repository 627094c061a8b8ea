// Where the switch list gets the desktop's application windows from. The
// switch list is generic; the X server (x11_desktop.h) is one source, and
// tests put a fake one in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pm::sys {

// One application window of the desktop, as the switch list shows it.
struct DesktopWindow {
    std::uint32_t window = 0;  // the window system's id
    std::uint32_t pid = 0;     // 0 when unknown or on another host
    std::string title;         // UTF-8, at most 63 bytes
};

class WindowListSource {
public:
    virtual ~WindowListSource() = default;
    // The application windows in the window manager's order, as
    // ListedWindow (window_filter.h) keeps them; ownWindows (ascending) are
    // this program's own and left out. False without a desktop to ask.
    virtual bool Windows(const std::vector<std::uint64_t>& ownWindows, std::vector<DesktopWindow>* out) = 0;
    // Raise, show and activate the window.
    virtual bool Activate(std::uint32_t window) = 0;
    // The window manager asks the window to close.
    virtual bool Close(std::uint32_t window) = 0;
};

// The source chosen at start: a Wayland compositor that publishes its
// toplevels, otherwise the X server.
std::shared_ptr<WindowListSource> DefaultWindowListSource();

// Makes the switch list read another source (a fake one built by a test);
// null goes back to the default one. The windows of the last source lose
// their handles.
void UseWindowListSource(std::shared_ptr<WindowListSource> source);

}  // namespace pm::sys
