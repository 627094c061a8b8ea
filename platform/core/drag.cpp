// DrgDrag: a modal loop on the source's thread, like a message box's. The
// driver (or, without one, the testing responder) moves the pointer,
// drops or cancels; each move asks the container under the pointer for its
// drop reply, and a drop goes only where that reply was DOR_DROP.
#include <mutex>
#include <optional>
#include <vector>

#include "core/container.h"
#include "core/drag_session.h"
#include "core/queue.h"
#include "core/test_seam.h"
#include "core/window_table.h"
#include "pm/pmdrag.h"
#include "pm/pmtest.h"

using namespace pm::core;

namespace {

struct Session {
    HWND source = 0;
    PDRAGINFO info = nullptr;
    HWND over = 0;                 // the container under the pointer, 0 outside
    USHORT reply = DOR_NEVERDROP;  // its last reply
    std::optional<POINTL> lastPoint;
    HWND droppedOn = 0;
    bool done = false;
};

thread_local Session* current = nullptr;

pm::core::ResponderSlot<pmtest::DragResponder>& Responder() {
    static auto* slot = new pm::core::ResponderSlot<pmtest::DragResponder>;
    return *slot;
}

POINTL ToWindow(HWND hwnd, POINTL desktop) {
    WinMapWindowPoints(HWND_DESKTOP, hwnd, &desktop, 1);
    return desktop;
}

// The drop point is mapped as the container maps the point where the drag
// began, so that the distance travelled is exact.
POINTL ToDesktop(HWND over, POINTL at) {
    if (over != 0) WinMapWindowPoints(over, HWND_DESKTOP, &at, 1);
    return at;
}

void Leave(Session& s) {
    if (s.over != 0) pm::internal::CnrDragLeave(s.over, s.info);
    s.over = 0;
}

void Move(Session& s, HWND over, POINTL at) {
    const POINTL desktop = ToDesktop(over, at);
    if (s.lastPoint && s.lastPoint->x == desktop.x && s.lastPoint->y == desktop.y && over == s.over) return;
    s.lastPoint = desktop;
    s.info->xDrop = static_cast<SHORT>(desktop.x);
    s.info->yDrop = static_cast<SHORT>(desktop.y);
    if (over != s.over) Leave(s);
    s.over = over;
    s.reply = DOR_NEVERDROP;
    s.info->usOperation = 0;
    if (over != 0) {
        const ULONG reply = LONGFROMMR(pm::internal::CnrDragOver(over, s.info, at));
        s.reply = static_cast<USHORT>(reply & 0xFFFF);
        if (s.reply == DOR_DROP) s.info->usOperation = static_cast<USHORT>(reply >> 16);
    }
    if (pm::DisplayDriver* driver = ThreadDriver()) driver->ShowDragReply(s.reply);
}

void Drop(Session& s, HWND over, POINTL at) {
    Move(s, over, at);
    s.done = true;
    // The source window may have gone while the reply was asked for.
    if (s.over != 0 && s.reply == DOR_DROP && WinIsWindow(0, s.over)) {
        pm::internal::CnrDrop(s.over, s.info, at);
        s.droppedOn = s.over;
        s.over = 0;
    } else {
        Leave(s);
    }
}

void Cancel(Session& s) {
    Leave(s);
    s.done = true;
}

void AskResponder(Session& s, int turn) {
    const pmtest::DragResponder responder = Responder().Get();
    if (!responder) {
        Cancel(s);
        return;
    }
    const pmtest::DragStep step = responder(pmtest::DragCall{s.source, turn, s.reply, s.over, s.info});
    switch (step.kind) {
    case pmtest::DragStep::Move:
    case pmtest::DragStep::Drop: {
        const HWND over = pm::internal::ContainerAtDesktopPoint(step.pt);
        const POINTL at = over != 0 ? ToWindow(over, step.pt) : step.pt;
        if (step.kind == pmtest::DragStep::Move) {
            Move(s, over, at);
        } else {
            Drop(s, over, at);
        }
        break;
    }
    case pmtest::DragStep::Cancel:
        Cancel(s);
        break;
    case pmtest::DragStep::Wait:
        break;
    }
}

HWND RunDrag(Session& s, const std::vector<pm::DragImageView>& images) {
    auto q = CurrentQueue();
    if (!q) return 0;
    pm::DisplayDriver* driver = ThreadDriver();
    const bool shown = driver && driver->BeginDrag(s.source, images);
    std::optional<QMSG> quit;
    for (int turn = 0; !s.done; ++turn) {
        int dispatched = 0;
        for (;;) {
            QMSG m{};
            dispatched += DispatchReady(q, &m);
            if (m.msg != WM_QUIT) break;
            if (!quit) quit = m;  // kept for the outer loop
        }
        if (s.done) break;
        // The program is ending (its loop is to end: nobody finishes the
        // drag for it) or the source went away: no drop.
        if (!WinIsWindow(0, s.source) || quit) {
            Cancel(s);
            break;
        }
        if (!shown) {
            AskResponder(s, turn);
            if (s.done) break;
        }
        std::unique_lock lk(CoreMutex());
        if (q->destroyed) {
            lk.unlock();
            Cancel(s);
            break;
        }
        const int timeout = shown ? TimeoutToNextTimerLocked(*q) : (dispatched ? 0 : 5);
        if (timeout != 0) WaitForWorkLocked(lk, *q, timeout);
    }
    if (shown) driver->EndDrag();
    if (quit) {
        std::lock_guard lk(CoreMutex());
        if (!q->destroyed) PostLocked(*q, quit->hwnd, WM_QUIT, quit->mp1, quit->mp2);
    }
    return s.droppedOn;
}

}  // namespace

namespace pm::driver {
using namespace internal;

void DragPointerMoved(HWND over, POINTL at) {
    if (current && !current->done) Move(*current, over, at);
}

void DragReleased(HWND over, POINTL at) {
    if (current && !current->done) Drop(*current, over, at);
}

void DragCancelled() {
    if (current && !current->done) Cancel(*current);
}

}  // namespace pm::driver

namespace pm::internal {

bool DragRunning() { return current != nullptr; }

HWND ContainerAtDesktopPoint(POINTL desktop) {
    std::vector<HWND> mine;
    {
        std::lock_guard lk(CoreMutex());
        for (HWND hwnd : AllWindowHandles()) {
            Window* w = FindLocalWindow(hwnd);
            if (w != nullptr && IsOwnedByCaller(*w)) mine.push_back(hwnd);
        }
    }
    for (HWND hwnd : mine) {
        if (ContainerFromWindow(hwnd) == nullptr || !WinIsWindowVisible(hwnd)) continue;
        RECTL rc{};
        const POINTL pt = ToWindow(hwnd, desktop);
        if (WinQueryWindowRect(hwnd, &rc) && pt.x >= rc.xLeft && pt.x < rc.xRight && pt.y >= rc.yBottom &&
            pt.y < rc.yTop) {
            return hwnd;
        }
    }
    return 0;
}

}  // namespace pm::internal

namespace pmtest {

void SetDragResponder(DragResponder responder) { Responder().Set(std::move(responder)); }

}  // namespace pmtest

HWND DrgDrag(HWND hwndSource, PDRAGINFO pdinfo, DRAGIMAGE* pdimg, ULONG cdimg, LONG /*vkTerminate*/, PVOID /*pRsvd*/) {
    // One drag at a time per thread; the drag information must be ours.
    if (current != nullptr || !WinIsWindow(0, hwndSource) || DrgQueryDragitemPtr(pdinfo, 0) == nullptr) return 0;
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwndSource);
        if (w == nullptr || !IsOwnedByCaller(*w)) return 0;
    }
    pmtest::NoteCall("DrgDrag source=", hwndSource, " items=", pdinfo->cditem);
    pdinfo->hwndSource = hwndSource;
    std::vector<pm::DragImageView> images;
    for (ULONG i = 0; pdimg != nullptr && i < cdimg; ++i) {
        images.push_back({pdimg[i].hImage, pdimg[i].cxOffset, pdimg[i].cyOffset});
    }
    Session session;
    session.source = hwndSource;
    session.info = pdinfo;
    current = &session;
    const HWND target = RunDrag(session, images);
    current = nullptr;
    return target;
}
