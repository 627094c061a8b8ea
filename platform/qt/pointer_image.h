// Pointer (icon) images of the core as Qt pixmaps and icons.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "pm/pmbase.h"

namespace pmqt {

// The pointer's image scaled to size x size pels, or a null pixmap when the
// handle names no pointer with an image.
QPixmap PointerPixmap(HPOINTER hptr, int size);
// Every size of the pointer, for a window icon; null icon when none.
QIcon PointerIcon(HPOINTER hptr);
// Forget converted images (the driver is going away).
void ClearPointerImages();
// Converted images kept for live pointers (for tests).
int ConvertedPointerImageCount();

}  // namespace pmqt
