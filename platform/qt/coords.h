// Conversion between the platform's coordinates (origin at the lower left,
// y upwards) and Qt's (origin at the upper left, y downwards).
//
// A rectangle of height cy at y in a parent of height H covers the Qt rows
// H - (y + cy) .. H - y - 1; a point (pel) at y lies on Qt row H - 1 - y.
// This is the only place where the flip is done.
#pragma once

#include <QPoint>
#include <QRect>

#include "pm/pmbase.h"

namespace pmqt {

// A window rectangle (lower-left corner x, y and size cx, cy) inside a
// parent of the given height.
inline QRect ToQtRect(LONG x, LONG y, LONG cx, LONG cy, int parentHeight) {
    return QRect(x, parentHeight - (y + cy), cx, cy);
}

struct PmRect {
    LONG x, y, cx, cy;
    bool operator==(const PmRect&) const = default;
};

inline PmRect FromQtRect(const QRect& r, int parentHeight) {
    return PmRect{r.x(), parentHeight - (r.y() + r.height()), r.width(), r.height()};
}

// A RECTL (exclusive right and top edges) inside a window of the given
// height.
inline QRect RectlToQt(const RECTL& rc, int height) {
    return QRect(rc.xLeft, height - rc.yTop, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom);
}

inline RECTL QtToRectl(const QRect& r, int height) {
    return RECTL{r.x(), height - (r.y() + r.height()), r.x() + r.width(), height - r.y()};
}

inline QPoint ToQtPoint(const POINTL& p, int height) { return QPoint(p.x, height - 1 - p.y); }
inline POINTL FromQtPoint(const QPoint& p, int height) { return POINTL{p.x(), height - 1 - p.y()}; }

// The desktop: the virtual desktop's rectangle in Qt's global coordinates.
// Desktop coordinates of the platform start at its lower-left corner.
inline QRect DesktopToQt(LONG x, LONG y, LONG cx, LONG cy, const QRect& desktop) {
    return ToQtRect(x, y, cx, cy, desktop.height()).translated(desktop.topLeft());
}

inline PmRect DesktopFromQt(const QRect& r, const QRect& desktop) {
    return FromQtRect(r.translated(-desktop.topLeft()), desktop.height());
}

inline POINTL DesktopPointFromQt(const QPoint& p, const QRect& desktop) {
    return FromQtPoint(p - desktop.topLeft(), desktop.height());
}

inline QPoint DesktopPointToQt(const POINTL& p, const QRect& desktop) {
    return ToQtPoint(p, desktop.height()) + desktop.topLeft();
}

}  // namespace pmqt
