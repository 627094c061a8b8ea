// Which Qt platform to start, decided from the environment alone.
#pragma once

#include <string>

namespace pmqt {

// QT_QPA_PLATFORM when set (each entry of a "a;b" list in turn), else xcb
// when DISPLAY names a reachable X server, else wayland when
// WAYLAND_DISPLAY names a reachable compositor. A platform counts only when
// Qt could start it (server reachable, plugin installed). False with a
// one-line reason when there is none.
bool ChoosePlatform(std::string* platform, std::string* why);

}  // namespace pmqt
