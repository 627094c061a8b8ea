/*
 * Fits a stored window rectangle into one work area, editing swp in place. The area is chosen
 * first, from the stored size and position; then the size is corrected, and the position last,
 * because its upper limit depends on the final size.
 */
#include "view/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace {

// Stored values may be anything a LONG holds: edges are taken in 64 bits,
// and areas and squared distances (up to 2^66) in double, where they
// cannot overflow and small values stay exact.
using Wide = std::int64_t;

Wide Overlap(Wide lo1, Wide hi1, Wide lo2, Wide hi2) {
    return std::max<Wide>(0, std::min(hi1, hi2) - std::max(lo1, lo2));
}

// At most one difference is positive for ordered intervals; touching or overlapping ones give 0.
Wide Gap(Wide lo1, Wide hi1, Wide lo2, Wide hi2) { return std::max<Wide>({0, lo2 - hi1, lo1 - hi2}); }

const RECTL& NearestArea(const SWP& swp, const RECTL* areas, ULONG count) {
    const Wide left = swp.x, bottom = swp.y, right = left + swp.cx, top = bottom + swp.cy;
    const RECTL* best = &areas[0];
    double bestOverlap = -1;
    double bestGap = 0;
    for (ULONG i = 0; i < count; ++i) {
        const RECTL& a = areas[i];
        const double overlap = static_cast<double>(Overlap(left, right, a.xLeft, a.xRight)) *
                               static_cast<double>(Overlap(bottom, top, a.yBottom, a.yTop));
        const auto dx = static_cast<double>(Gap(left, right, a.xLeft, a.xRight));
        const auto dy = static_cast<double>(Gap(bottom, top, a.yBottom, a.yTop));
        const double gap = dx * dx + dy * dy;
        // Starting at -1 lets the first area win even with no overlap. Distance decides only while
        // nothing overlaps; ties keep the earlier area.
        if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && gap < bestGap)) {
            best = &a;
            bestOverlap = overlap;
            bestGap = gap;
        }
    }
    return *best;
}

// A size that fits the area's extent.
LONG FittingSize(LONG size, LONG extent, LONG fallback) {
    if (size > 0 && size <= extent) return size;
    // With extent 200 and fallback 270, a stored 5000 or 0 becomes 200.
    return std::min(fallback, extent);
}

// The inner max keeps the bounds ordered, as std::clamp requires. For 0 to 1024 and size 270,
// position 2000 becomes 754.
LONG Clamp(LONG pos, LONG size, LONG lo, LONG hi) { return std::clamp(pos, lo, std::max(lo, hi - size)); }

}  // namespace

void FitOntoScreen(SWP& swp, const RECTL* areas, ULONG count) {
    if (areas == nullptr || count == 0) return;
    const RECTL& area = NearestArea(swp, areas, count);
    swp.cx = FittingSize(swp.cx, area.xRight - area.xLeft, kDefaultWindowWidth);
    swp.cy = FittingSize(swp.cy, area.yTop - area.yBottom, kDefaultWindowHeight);
    swp.x = Clamp(swp.x, swp.cx, area.xLeft, area.xRight);
    swp.y = Clamp(swp.y, swp.cy, area.yBottom, area.yTop);
}
