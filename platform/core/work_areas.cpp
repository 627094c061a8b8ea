// The screens' work areas as the display driver last reported them, for
// any thread (the start-up thread places the main window).
#include <algorithm>
#include <mutex>
#include <vector>

#include "pm/driver.h"
#include "pm/pmwin.h"

namespace {

std::mutex g_mutex;
std::vector<RECTL> g_areas;

}  // namespace

namespace pm {

void PublishWorkAreas(std::vector<RECTL> areas) {
    std::lock_guard lk(g_mutex);
    g_areas = std::move(areas);
}

}  // namespace pm

ULONG WinQueryWorkAreas(HWND /*hwndDesktop*/, PRECTL prcl, ULONG crcl) {
    std::vector<RECTL> areas;
    {
        std::lock_guard lk(g_mutex);
        areas = g_areas;
    }
    if (areas.empty()) {
        // No driver said anything: one screen, the whole desktop.
        areas.push_back(
            RECTL{0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)});
    }
    const ULONG n = std::min<ULONG>(crcl, static_cast<ULONG>(areas.size()));
    for (ULONG i = 0; prcl != nullptr && i < n; ++i) prcl[i] = areas[i];
    return static_cast<ULONG>(areas.size());
}
