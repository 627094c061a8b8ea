// Where the main window opens: a stored place that lies off the screens (a
// monitor was unplugged, or the profile holds nonsense) is brought onto
// the nearest screen, so the window is never out of the user's reach.
#pragma once

#include "pm/pm.h"

inline constexpr LONG kDefaultWindowWidth = 270;
inline constexpr LONG kDefaultWindowHeight = 240;
// The smallest window that can still be read and used: wide enough for the
// window manager's title bar with the title and its buttons, high enough
// for one row of the list in every view (an icon with its name, or the
// detail view's headings and one row) and a scroll bar.
inline constexpr LONG kMinWindowWidth = 200;
inline constexpr LONG kMinWindowHeight = 110;

// Moves (and where needed resizes) the place in swp (x, y, cx, cy) so that
// it lies wholly inside the work area nearest to it: the one it overlaps
// most, or, overlapping none, the closest one. A width or height that does
// not fit the area becomes the default one (or the area's, if even that
// does not fit). Nothing changes without areas.
void FitOntoScreen(SWP& swp, const RECTL* areas, ULONG count);
