// Timers: per-queue state that WinGetMsg turns into at most one WM_TIMER
// per due timer.
#include <algorithm>
#include <string>

#include "core/clock.h"
#include "core/queue.h"
#include "core/window_table.h"

using namespace pm::core;

namespace {
// Ids handed out for timers without a window, above the range programs use.
ULONG g_nextAnonymousTimer = 0x8000;
}  // namespace

ULONG WinStartTimer(HAB /*hab*/, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    pmtest::NoteCall("WinStartTimer hwnd=", hwnd, " id=", idTimer, " ms=", dtTimeout);
    std::lock_guard lk(CoreMutex());
    std::shared_ptr<MsgQueue> q;
    if (hwnd == 0) {
        q = CurrentQueueLocked();
        idTimer = g_nextAnonymousTimer++;
        if (g_nextAnonymousTimer > 0xFFFF) g_nextAnonymousTimer = 0x8000;
    } else if (Window* w = FindLocalWindow(hwnd)) {
        q = w->queue;
    }
    if (!q || q->destroyed) return 0;
    const ULONG due = pm::internal::ClockNowMs() + dtTimeout;
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == idTimer; });
    if (it != q->timers.end()) {
        // Starting a running timer again gives it the new interval.
        it->interval = dtTimeout;
        it->due = due;
    } else {
        q->timers.push_back(Timer{hwnd, idTimer, dtTimeout, due});
    }
    WakeLocked(*q);  // a waiting thread recomputes its time-out
    return idTimer;
}

BOOL WinStopTimer(HAB /*hab*/, HWND hwnd, ULONG idTimer) {
    pmtest::NoteCall("WinStopTimer hwnd=", hwnd, " id=", idTimer);
    std::lock_guard lk(CoreMutex());
    std::shared_ptr<MsgQueue> q;
    if (hwnd == 0) {
        q = CurrentQueueLocked();
    } else if (Window* w = FindLocalWindow(hwnd)) {
        q = w->queue;
    }
    if (!q) return FALSE;
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == idTimer; });
    if (it == q->timers.end()) return FALSE;
    q->timers.erase(it);
    return TRUE;
}
