// Which Qt platform to start, decided from the environment alone.
#pragma once

#include <functional>
#include <string>

namespace pmqt {

// The variables the choice depends on (empty when unset).
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
};

// Whether Qt could start the platform `spec` ("xcb", "offscreen:opts", ...);
// false with a one-line reason.
using PlatformCheck = std::function<bool(const std::string& spec, std::string* why)>;

struct PlatformDecision {
    bool ok = false;
    std::string platform;  // when ok
    std::string why;       // when not
};

// The choice itself, from the environment and what `usable` finds. xcb comes
// before wayland: on a Wayland desktop with XWayland (both variables set)
// Taskwart is an X client, so the desktop's window list reaches its own
// windows and the X programs; without an X server it runs on Wayland and
// its window list holds its own windows only.
PlatformDecision DecidePlatform(const DisplayEnvironment& env, const PlatformCheck& usable);

// QT_QPA_PLATFORM when set (each entry of a "a;b" list in turn), else xcb
// when DISPLAY names a reachable X server, else wayland when
// WAYLAND_DISPLAY names a reachable compositor. A platform counts only when
// Qt could start it (server reachable, plugin installed). False with a
// one-line reason when there is none.
// DecidePlatform on the process environment, with the real checks.
bool ChoosePlatform(std::string* platform, std::string* why);

}  // namespace pmqt
