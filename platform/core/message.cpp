// Sending, posting, retrieving and dispatching messages.
#include <cstring>

#include "core/queue.h"
#include "core/window_table.h"

using namespace pm::core;

namespace pm::internal {

// Moves messages between windows and the queues of the threads that own them, looking up windows
// under CoreMutex. A send, or a closure to run on a window's thread, is a direct call when the
// caller owns the window; otherwise it travels in a shared SentRecord through SendAcrossLocked.
// Posted messages wait in a queue until NextMessage retrieves them and WinDispatchMsg calls the
// window procedure. By default, a close command leads to WM_CLOSE and that to WM_QUIT, which ends
// a WinGetMsg loop.
bool RunOnWindowThread(HWND hwnd, std::function<void()> fn) {
    std::unique_lock lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!w) return false;
    if (IsOwnedByCaller(*w)) {
        lk.unlock();
        fn();
        return true;
    }
    auto rec = std::make_shared<SentRecord>();
    rec->hwnd = hwnd;
    rec->closure = std::move(fn);
    return SendAcrossLocked(lk, w->queue, rec);
}

}  // namespace pm::internal

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::unique_lock lk(CoreMutex());
    Window* w = FindWindow(hwnd);
    if (!w) return nullptr;
    if (w->foreign) {
        // The operations are copied while the lock still protects w, then called without it. Only
        // WM_CLOSE has an effect on a foreign window.
        auto ops = w->foreign;
        lk.unlock();
        if (msg == WM_CLOSE) ops->Close();
        return nullptr;
    }
    if (IsOwnedByCaller(*w)) {
        // Released first because the procedure may send or post in turn, and those calls take
        // CoreMutex themselves.
        lk.unlock();
        return CallWindowProc(hwnd, msg, mp1, mp2, pmtest::Delivery::Sent);
    }
    auto rec = std::make_shared<SentRecord>();
    rec->hwnd = hwnd;
    rec->msg = msg;
    rec->mp1 = mp1;
    rec->mp2 = mp2;
    SendAcrossLocked(lk, w->queue, rec);
    return rec->result;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::unique_lock lk(CoreMutex());
    if (hwnd == 0) {
        // As on PM: a message for no window goes to the caller's queue.
        auto q = CurrentQueueLocked();
        return (q && PostLocked(*q, 0, msg, mp1, mp2)) ? TRUE : FALSE;
    }
    Window* w = FindWindow(hwnd);
    if (!w) return FALSE;
    if (w->foreign) {
        auto ops = w->foreign;
        lk.unlock();
        if (msg == WM_CLOSE) ops->Close();
        // Reports success for other messages too, although nothing is delivered for them.
        return TRUE;
    }
    return (w->queue && PostLocked(*w->queue, hwnd, msg, mp1, mp2)) ? TRUE : FALSE;
}

BOOL WinGetMsg(HAB /*hab*/, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
    QMSG m{};
    bool got = NextMessage(&m, hwndFilter, msgFilterFirst, msgFilterLast, true, Retrieve::Wait);
    if (pqmsg) *pqmsg = m;
    // WM_QUIT is removed from the queue and copied to the caller, but returns FALSE to end the
    // loop.
    return (got && m.msg != WM_QUIT) ? TRUE : FALSE;
}

BOOL WinPeekMsg(HAB /*hab*/, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl) {
    QMSG m{};
    bool got = NextMessage(&m, hwndFilter, msgFilterFirst, msgFilterLast, (fl & PM_REMOVE) != 0, Retrieve::Peek);
    if (pqmsg) *pqmsg = m;
    // Unlike WinGetMsg, this returns TRUE for WM_QUIT as well, so a peeking loop must check for
    // it.
    return got ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB /*hab*/, PQMSG pqmsg) {
    if (!pqmsg || pqmsg->hwnd == 0) return nullptr;
    return CallWindowProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2, pmtest::Delivery::Posted);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    RecordDelivery(hwnd, msg, mp1, mp2, pmtest::Delivery::DefProc);
    switch (msg) {
    case WM_CLOSE: {
        // PM's default: closing a window ends its thread's loop.
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwnd);
        // Posted to the queue of the window's own thread with no window, so WinDispatchMsg would
        // ignore it.
        if (w && w->queue) PostLocked(*w->queue, 0, WM_QUIT, nullptr, nullptr);
        return nullptr;
    }
    case WM_PAINT: {
        std::lock_guard lk(CoreMutex());
        if (Window* w = FindLocalWindow(hwnd)) w->invalid = false;
        return nullptr;
    }
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE) WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        return nullptr;
    default:
        return nullptr;
    }
}
