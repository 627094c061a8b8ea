// Position, size, z-order and visibility, and coordinate mapping.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/queue.h"
#include "core/window_table.h"

using namespace pm::core;

namespace {

// A hidden child is skipped together with everything below it; it is invalidated when it is shown
// itself.
void InvalidateTreeLocked(Window& w) {
    w.invalid = true;
    for (HWND kid : w.children)
        if (Window* k = FindLocalWindow(kid); k && (k->style & WS_VISIBLE)) InvalidateTreeLocked(*k);
}

// WM_SHOW goes to the window and to every descendant that is itself
// visible (a hidden child's subtree does not change).
void SendShow(HWND hwnd, BOOL fShow) {
    // The children are listed before WM_SHOW is sent, since its handler may create or destroy
    // some. One that is gone by its turn is not found and its call returns at once.
    std::vector<HWND> kids;
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwnd);
        if (!w) return;
        for (HWND kid : w->children)
            if (Window* k = FindLocalWindow(kid); k && (k->style & WS_VISIBLE)) kids.push_back(kid);
    }
    WinSendMsg(hwnd, WM_SHOW, MPFROMSHORT(static_cast<USHORT>(fShow)), nullptr);
    for (HWND kid : kids) SendShow(kid, fShow);
}

// The descendants whose class asks for WM_MOVE (CS_MOVENOTIFY): a move of
// their ancestor moves them on the screen too (a frame's client learns that
// its frame moved).
void CollectMoveNotifiedLocked(const Window& w, std::vector<HWND>* out) {
    for (HWND kid : w.children) {
        if (const Window* k = FindLocalWindow(kid)) {
            if (k->cls.style & CS_MOVENOTIFY) out->push_back(kid);
            // Goes on below children that did not ask for the message, so a grandchild with
            // CS_MOVENOTIFY is still found. Visibility plays no part.
            CollectMoveNotifiedLocked(*k, out);
        }
    }
}

// Taking the window out first keeps it from being listed twice, and the position is looked up only
// afterwards because erasing shifts the entries. In A, B, C (bottom to top), putting C behind B
// gives A, C, B. A window placed behind itself is no longer found and goes to the top.
void Restack(std::vector<HWND>& sib, HWND hwnd, HWND behind) {
    sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    auto it = std::find(sib.begin(), sib.end(), behind);
    if (behind == HWND_BOTTOM)
        sib.insert(sib.begin(), hwnd);
    else if (behind != HWND_TOP && it != sib.end())
        sib.insert(it, hwnd);
    else
        sib.push_back(hwnd);
}

// Works in two steps: all fields change under the lock while the locals note what happened, then
// messages and driver calls go out without it, as handlers may call back here. They follow in the
// order WM_SIZE, WM_MOVE, WM_SHOW, driver.
BOOL SetPosOnOwner(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    ULONG changes = 0;
    bool sized = false, moved = false, moveNotify = false;
    std::vector<HWND> movedWith;  // descendants told of the move
    int show = -1;                // -1 unchanged, else the new visibility
    LONG oldcx = 0, oldcy = 0;
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwnd);
        if (!w) return FALSE;
        oldcx = w->cx;
        oldcy = w->cy;
        // Only a real change counts: moving a window to where it already lies sends no WM_MOVE.
        // The same holds for the size below.
        if ((fl & SWP_MOVE) && (x != w->x || y != w->y)) {
            w->x = x;
            w->y = y;
            moved = true;
            moveNotify = (w->cls.style & CS_MOVENOTIFY) != 0;
            CollectMoveNotifiedLocked(*w, &movedWith);
        }
        if ((fl & SWP_SIZE) && (cx != w->cx || cy != w->cy)) {
            w->cx = cx;
            w->cy = cy;
            sized = true;
        }
        if (moved || sized) changes |= pm::kChangedPos;
        if (fl & SWP_ZORDER) {
            Restack(SiblingsOf(w->parent), hwnd, behind);
            changes |= pm::kChangedZOrder;
        }
        // Kept from before the state and visibility flags are applied. WS_VISIBLE is part of the
        // style, so showing a hidden window reports both kChangedVisibility and kChangedStyle.
        const ULONG oldStyle = w->style;
        // If several are given, minimize wins over maximize and maximize over restore. Only state
        // and style change here; a new size has to come with SWP_SIZE.
        if (fl & SWP_MINIMIZE) {
            w->swpState = SWP_MINIMIZE;
            w->style = (w->style | WS_MINIMIZED) & ~WS_MAXIMIZED;
        } else if (fl & SWP_MAXIMIZE) {
            w->swpState = SWP_MAXIMIZE;
            w->style = (w->style | WS_MAXIMIZED) & ~WS_MINIMIZED;
        } else if (fl & SWP_RESTORE) {
            w->swpState = 0;
            w->style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
        }
        if ((fl & SWP_SHOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            show = TRUE;
        } else if ((fl & SWP_HIDE) && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            show = FALSE;
        }
        if (show >= 0) changes |= pm::kChangedVisibility;
        if (w->style != oldStyle) changes |= pm::kChangedStyle;
        // Done after the style update. A mere move or hide leaves the window's contents valid.
        if (sized || show == TRUE) InvalidateTreeLocked(*w);
    }
    // The old size goes in the first parameter and the new one in the second, each cut to 16 bits.
    if (sized)
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldcx), static_cast<USHORT>(oldcy)),
                   MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
    if (moveNotify) WinSendMsg(hwnd, WM_MOVE, nullptr, nullptr);
    for (HWND kid : movedWith) WinSendMsg(kid, WM_MOVE, nullptr, nullptr);
    if (show >= 0) SendShow(hwnd, static_cast<BOOL>(show));
    pm::DisplayDriver* d = ThreadDriver();
    // Told once with all changes together, after the handlers have run and had their chance to lay
    // out children.
    if (d && changes) d->WindowChanged(hwnd, changes);
    // Activation does not depend on changes: a window that stays as it was can still be activated.
    if (d && (fl & SWP_ACTIVATE)) d->Activate(hwnd);
    return TRUE;
}

// Positions may be anything a LONG holds (a stored window place, for one),
// so sums of them are taken in 64 bits and limited to a LONG at the end.
struct WidePoint {
    std::int64_t x = 0, y = 0;
};

// Limits instead of wrapping round: 2000000000 + 2000000000 becomes 2147483647 with a 32-bit LONG.
LONG ToLong(std::int64_t v) {
    return static_cast<LONG>(
        std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Lower-left corner of the window in desktop coordinates.
bool OriginLocked(HWND hwnd, WidePoint* origin) {
    *origin = WidePoint{};
    // A handle of 0 stands for the desktop, whose origin is 0,0.
    if (hwnd == 0 || hwnd == HWND_DESKTOP) return true;
    // Adds up the positions on the way to the desktop: a child at 10,20 in a top-level window at
    // 100,200 gives 110,220. Below HWND_OBJECT the walk stops with the sum so far; a missing
    // ancestor makes it fail.
    for (HWND h = hwnd; h != HWND_DESKTOP;) {
        Window* w = FindLocalWindow(h);
        if (!w) return false;
        origin->x += w->x;
        origin->y += w->y;
        h = w->parent;
        if (h == HWND_OBJECT || h == 0) break;
    }
    return true;
}

SIZEL ScreenSize() {
    if (pm::DisplayDriver* d = ThreadDriver()) return d->ScreenSize();
    // Without a display driver, a fixed size lets programs still compute their layout.
    return SIZEL{1024, 768};
}

}  // namespace

// The lock is held only to look the window up. The shared pointer keeps the foreign operations
// alive after that, even if the handle is destroyed meanwhile.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    std::shared_ptr<pm::internal::ForeignWindow> foreign;
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindWindow(hwnd);
        if (!w) return FALSE;
        foreign = w->foreign;
    }
    if (foreign) {
        // A foreign window can only be brought forward. Moves, sizes and hiding are accepted
        // without effect, and the answer is still TRUE.
        if (fl & (SWP_ACTIVATE | SWP_ZORDER | SWP_SHOW)) foreign->Activate();
        return TRUE;
    }
    // Stays FALSE if the window's thread never runs the change.
    BOOL result = FALSE;
    pm::internal::RunOnWindowThread(hwnd, [&] { result = SetPosOnOwner(hwnd, hwndInsertBehind, x, y, cx, cy, fl); });
    return result;
}

// The zeros are ignored, as neither SWP_MOVE, SWP_SIZE nor SWP_ZORDER is set.
BOOL WinShowWindow(HWND hwnd, BOOL fShow) { return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE); }

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    if (!pswp) return FALSE;
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!w) return FALSE;
    *pswp = SWP{};
    pswp->fl = w->swpState | ((w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE);
    pswp->cy = w->cy;
    pswp->cx = w->cx;
    pswp->y = w->y;
    pswp->x = w->x;
    pswp->hwnd = hwnd;
    const auto& sib = SiblingsOf(w->parent);
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    // The window it lies behind: the next higher sibling, or HWND_TOP.
    pswp->hwndInsertBehind = (it == sib.end() || it + 1 == sib.end()) ? HWND_TOP : *(it + 1);
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
    if (!prcl) return FALSE;
    // Answered before the lock is taken, so the driver is asked for the screen size without
    // CoreMutex held.
    if (hwnd == HWND_DESKTOP) {
        SIZEL s = ScreenSize();
        *prcl = RECTL{0, 0, s.cx, s.cy};
        return TRUE;
    }
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!w) return FALSE;
    *prcl = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
    std::lock_guard lk(CoreMutex());
    WidePoint from, to;
    // Both origins are found before any point is changed, so a failure leaves the caller's array
    // as it was.
    if (!OriginLocked(hwndFrom, &from) || !OriginLocked(hwndTo, &to)) return FALSE;
    for (LONG i = 0; prgptl && i < cwpt; ++i) {
        // Through the desktop and back: with origins 100 and 30, an x of 5 becomes 75. The origins
        // are 64-bit, so the sum cannot wrap before ToLong limits it.
        prgptl[i].x = ToLong(prgptl[i].x + from.x - to.x);
        prgptl[i].y = ToLong(prgptl[i].y + from.y - to.y);
    }
    return TRUE;
}

BOOL WinQueryPointerPos(HWND /*hwndDesktop*/, PPOINTL pptl) {
    if (!pptl) return FALSE;
    pm::DisplayDriver* d = ThreadDriver();
    *pptl = d ? d->PointerPos() : POINTL{0, 0};
    return TRUE;
}

LONG WinQuerySysValue(HWND /*hwndDesktop*/, LONG iSysValue) {
    switch (iSysValue) {
    case SV_CXSCREEN:
        return ScreenSize().cx;
    case SV_CYSCREEN:
        return ScreenSize().cy;
    default:
        return 0;
    }
}
