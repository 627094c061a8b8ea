// The drag that DrgDrag runs on a thread, and how a display driver feeds it.
#pragma once

#include "pm/pmbase.h"

namespace pm::internal {

// True while DrgDrag runs on the calling thread.
bool DragRunning();

// The container of the calling thread under a desktop point, or 0. Stacking
// is not looked at: the first visible one that holds the point.
HWND ContainerAtDesktopPoint(POINTL desktop);

}  // namespace pm::internal
