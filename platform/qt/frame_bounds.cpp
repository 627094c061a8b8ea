#include "frame_bounds.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace pmqt {

QSize LargestFrameSize() {
    QSize largest(0, 0);
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens()) {
        largest = largest.expandedTo(screen->geometry().size());
        desktop |= screen->geometry();
    }
    if (largest.isEmpty()) {
        return {8192, 8192};  // no screen known yet: still far larger than any window of ours
    }
    return (largest * 2).expandedTo(desktop.size());
}

}  // namespace pmqt
