// The drag that DrgDrag runs on a thread, and how a display driver feeds it.
#pragma once

#include "pm/pmbase.h"

namespace pm::internal {

// Called by the driver on the dragging thread while a drag it began runs.
// `over` is the container of ours under the pointer and `at` the pointer in
// its window coordinates; outside our containers `over` is 0 and `at` the
// pointer in desktop coordinates.
void DragPointerMoved(HWND over, POINTL at);
void DragReleased(HWND over, POINTL at);
void DragCancelled();
// True while DrgDrag runs on the calling thread.
bool DragRunning();

// The container of the calling thread under a desktop point, or 0. Stacking
// is not looked at: the first visible one that holds the point.
HWND ContainerAtDesktopPoint(POINTL desktop);

}  // namespace pm::internal
