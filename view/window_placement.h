// Where the main window opens: a stored place that lies off the screens (a
// monitor was unplugged, or the profile holds nonsense) is brought onto
// the nearest screen, so the window is never out of the user's reach.
#pragma once

#include "pm/pm.h"

inline constexpr LONG kDefaultWindowWidth = 270;
inline constexpr LONG kDefaultWindowHeight = 240;

// Moves (and where needed resizes) the place in swp (x, y, cx, cy) so that
// it lies wholly inside the work area nearest to it: the one it overlaps
// most, or, overlapping none, the closest one. A width or height that does
// not fit the area becomes the default one (or the area's, if even that
// does not fit). Nothing changes without areas.
void FitOntoScreen(SWP& swp, const RECTL* areas, ULONG count);
