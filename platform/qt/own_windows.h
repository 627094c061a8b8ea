// Tells the core which native windows are this program's own.
#pragma once

class QObject;

namespace pmqt {

// From now on, and while context lives, every top-level window that gets a
// native X window is reported to the core (pm::AddOwnNativeWindow) and
// withdrawn when its native window goes. Nothing on other platforms: their
// windows are not X windows, so no X window list can hold them.
void ReportOwnWindows(QObject* context);

}  // namespace pmqt
