// How large a top-level window may be: twice the largest screen, or the
// whole desktop where that is larger. Another client may ask any size of
// our windows (up to 65535 x 65535); a window's drawing surface takes four
// bytes a pixel of its size, so a size far beyond any screen would take
// gigabytes and minutes to paint, for nothing anybody can see.
#pragma once

#include <QSize>

namespace pmqt {

QSize LargestFrameSize();

}  // namespace pmqt
