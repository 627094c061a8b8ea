// Conversion between the platform's coordinates (origin at the lower left,
// y upwards) and Qt's (origin at the upper left, y downwards).
//
// A rectangle of height cy at y in a parent of height H covers the Qt rows
// H - (y + cy) .. H - y - 1; a point (pel) at y lies on Qt row H - 1 - y.
// This is the only place where the flip is done.
//
// Platform values may be anything a LONG holds (a stored window place, for
// one): the flip is done in 64 bits and the results are limited to
// +-2^24, far beyond any screen, where Qt's own edge arithmetic
// (x + width - 1, moves by the desktop's origin) cannot overflow either.
#pragma once

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdint>

#include "pm/pmbase.h"

namespace pmqt {

inline constexpr std::int64_t kQtCoordLimit = std::int64_t{1} << 24;

inline int QtCoord(std::int64_t v) { return static_cast<int>(std::clamp(v, -kQtCoordLimit, kQtCoordLimit)); }

// A window rectangle (lower-left corner x, y and size cx, cy) inside a
// parent of the given height.
inline QRect ToQtRect(LONG x, LONG y, LONG cx, LONG cy, int parentHeight) {
    const std::int64_t top = std::int64_t{parentHeight} - (std::int64_t{y} + cy);
    return QRect(QtCoord(x), QtCoord(top), QtCoord(cx), QtCoord(cy));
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
    return QRect(QtCoord(rc.xLeft), QtCoord(std::int64_t{height} - rc.yTop),
                 QtCoord(std::int64_t{rc.xRight} - rc.xLeft), QtCoord(std::int64_t{rc.yTop} - rc.yBottom));
}

inline RECTL QtToRectl(const QRect& r, int height) {
    return RECTL{r.x(), height - (r.y() + r.height()), r.x() + r.width(), height - r.y()};
}

inline QPoint ToQtPoint(const POINTL& p, int height) {
    return QPoint(QtCoord(p.x), QtCoord(std::int64_t{height} - 1 - p.y));
}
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
