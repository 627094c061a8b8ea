// Which windows of the window manager's client list the switch list shows,
// and with what title and process id: a pure function of the window's
// properties, so that every rule can be tried without an X server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "window_list_source.h"

namespace pm::sys {

// What the X server says about one window; the texts point into its
// replies. A property the window does not have is empty (or nullopt).
struct WindowProperties {
    std::uint32_t window = 0;
    std::string_view netName;             // _NET_WM_NAME, UTF-8
    std::string_view name;                // WM_NAME
    bool nameIsLatin1 = false;            // WM_NAME of type STRING
    bool nameIsCompoundText = false;      // WM_NAME of type COMPOUND_TEXT
    std::optional<std::uint32_t> netPid;  // _NET_WM_PID
    std::string_view machine;             // WM_CLIENT_MACHINE
    bool desktopOrDock = false;           // _NET_WM_WINDOW_TYPE_DESKTOP or _DOCK
    bool skipTaskbar = false;             // _NET_WM_STATE_SKIP_TASKBAR
};

// What a listing knows besides the window's own properties.
struct ListingContext {
    std::string_view host;                                   // this host's name
    const std::vector<std::uint64_t>* ownWindows = nullptr;  // ascending; this program's own
    // The window's owner as the X server knows it (X-Resource), 0 when
    // unknown or when the server's process ids are not those of our list
    // (it runs in another PID namespace); asked for every window of this
    // host. _NET_WM_PID is only the client's claim: where the owner is
    // known and differs, the window names no process.
    std::function<std::uint32_t(std::uint32_t window)> resourcePid;
};

// The entry for the window, or nullopt when the switch list leaves it out:
// panels and the desktop window, windows kept off task bars, and this
// program's own windows (its task-list frames are listed under their own
// handles). Recognised by the window, not by the process id: another
// program may claim any id.
std::optional<DesktopWindow> ListedWindow(const WindowProperties& properties, const ListingContext& context);

// WM_CLIENT_MACHINE names this host: the same name, or the short name and
// its fully qualified form.
bool IsThisHost(std::string_view machine, std::string_view host);

}  // namespace pm::sys
