// Invalidation and the paint bracket. The core keeps one invalid flag per
// window; drawing itself is the driver's business.
#include <optional>
#include <unordered_map>

#include "core/queue.h"
#include "core/window_table.h"

using namespace pm::core;

namespace {

// Presentation spaces handed out by WinBeginPaint, guarded by CoreMutex.
struct PaintSpaces {
    std::unordered_map<HPS, HWND> open;
    HPS next = 0x100;
};

PaintSpaces& Spaces() {
    static auto* spaces = new PaintSpaces;
    return *spaces;
}

void InvalidateLocked(Window& w, bool children) {
    w.invalid = true;
    if (!children) return;
    for (HWND kid : w.children)
        if (Window* k = FindLocalWindow(kid)) InvalidateLocked(*k, true);
}

}  // namespace

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
    std::optional<RECTL> rect;
    if (prcl) rect = *prcl;
    bool ok = pm::internal::RunOnWindowThread(hwnd, [&] {
        {
            std::lock_guard lk(CoreMutex());
            Window* w = FindLocalWindow(hwnd);
            if (!w) return;
            InvalidateLocked(*w, fIncludeChildren != 0);
            if (w->queue) WakeLocked(*w->queue);
        }
        if (pm::DisplayDriver* d = ThreadDriver()) d->Invalidate(hwnd, rect ? &*rect : nullptr);
    });
    return ok ? TRUE : FALSE;
}

HPS WinBeginPaint(HWND hwnd, HPS /*hps*/, PRECTL prclPaint) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!w) return 0;
    w->invalid = false;
    if (prclPaint) *prclPaint = RECTL{0, 0, w->cx, w->cy};
    PaintSpaces& s = Spaces();
    HPS hps = s.next++;
    if (s.next == 0) s.next = 0x100;
    s.open[hps] = hwnd;
    return hps;
}

BOOL GpiErase(HPS hps) {
    // The driver paints the background of every window it shows.
    std::lock_guard lk(CoreMutex());
    return Spaces().open.count(hps) ? TRUE : FALSE;
}

BOOL WinEndPaint(HPS hps) {
    std::lock_guard lk(CoreMutex());
    return Spaces().open.erase(hps) ? TRUE : FALSE;
}
