// Anchor blocks, per-thread queues, posting, waiting and the retrieval
// order of WinGetMsg/WinPeekMsg.
#include "core/queue.h"

#include <algorithm>
#include <atomic>

#include "core/clock.h"
#include "core/window_table.h"

namespace pm::core {
namespace {

// What a thread owns of the window manager. A thread that ends with a
// live queue loses its windows and completes its waiting senders.
struct ThreadState {
    std::shared_ptr<MsgQueue> queue;
    HAB hab = 0;
    DisplayDriver* driver = nullptr;
    // Runs at thread exit. A queue already marked destroyed needs nothing more. Otherwise the
    // windows go first and the queue last, and the thread's own shared_ptr keeps the queue alive
    // while KillQueueLocked drops the list's reference.
    ~ThreadState() {
        if (!queue) return;
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard lk(CoreMutex());
            if (queue->destroyed) return;
        }
        DropWindowsSilently([self](const Window& w) { return w.thread == self; });
        std::lock_guard lk(CoreMutex());
        KillQueueLocked(*queue);
    }
};

thread_local ThreadState t_state;

// Allocated once and never freed, so the list still exists when a thread's exit destructor calls
// KillQueueLocked during process shutdown.
std::vector<std::shared_ptr<MsgQueue>>& Queues() {
    static auto* queues = new std::vector<std::shared_ptr<MsgQueue>>;
    return *queues;
}

std::atomic<ULONG> g_nextQueue{0x100};
std::atomic<HAB> g_nextHab{1};

// Both bounds are inclusive, and the pair 0, 0 means no filter. Any other pair with first above
// last matches nothing.
bool InRange(ULONG msg, ULONG first, ULONG last) {
    if (first == 0 && last == 0) return true;
    return msg >= first && msg <= last;
}

// hwnd is the filter window or one of its descendants.
bool PassesWindowFilter(HWND hwnd, HWND filter) {
    if (filter == 0) return true;
    // Climbs the parent chain until it meets the filter, a handle with no window, or the top. A
    // message with hwnd 0 therefore passes only when there is no filter.
    for (HWND h = hwnd; h != 0;) {
        if (h == filter) return true;
        Window* w = FindWindow(h);
        if (!w) return false;
        h = w->parent;
    }
    return false;
}

// The signed difference survives wrap-around of the millisecond clock. With 32-bit values, due
// 0xFFFFFFF0 and now 0x10 differ by 0x20, so the time is reached, where a plain now >= due would
// say no.
bool TimeReached(ULONG now, ULONG due) { return static_cast<LONG>(now - due) >= 0; }

void Fill(PQMSG out, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (!out) return;
    *out = QMSG{};
    out->hwnd = hwnd;
    out->msg = msg;
    out->mp1 = mp1;
    out->mp2 = mp2;
    out->time = internal::ClockNowMs();
}

// The first invalid, visible window of the queue's thread (creation order).
Window* FindInvalidLocked(const MsgQueue& q, HWND filter) {
    Window* best = nullptr;
    for (HWND h : AllWindowHandles()) {
        Window* w = FindWindow(h);
        if (!w || !w->invalid || w->queue.get() != &q || w->destroying) continue;
        if (!IsEffectivelyVisible(*w) || !PassesWindowFilter(h, filter)) continue;
        // The lowest handle wins, whatever order the handles are listed in.
        if (!best || h < best->hwnd) best = w;
    }
    return best;
}

}  // namespace

// Returns -1 for no time limit, also under a manual clock, where waiting would not make a timer
// due. Overdue timers count as 0, which keeps them apart from the -1 marker: at 1000, dues of 1250
// and 990 give 250 and 0, so the result is 0.
int TimeoutToNextTimerLocked(const MsgQueue& q) {
    if (q.timers.empty() || internal::ClockIsManual()) return -1;
    const ULONG now = internal::ClockNowMs();
    LONG best = -1;
    for (const Timer& t : q.timers) {
        LONG left = static_cast<LONG>(t.due - now);
        if (left < 0) left = 0;
        if (best < 0 || left < best) best = left;
    }
    return best;
}

DisplayDriver*& ThreadDriver() { return t_state.driver; }

std::shared_ptr<MsgQueue> CurrentQueueLocked() {
    // Forgets a queue that was killed from elsewhere, so callers see either a live queue or null
    // and the thread can create a new one.
    if (t_state.queue && t_state.queue->destroyed) t_state.queue.reset();
    return t_state.queue;
}

std::shared_ptr<MsgQueue> CurrentQueue() {
    std::lock_guard lk(CoreMutex());
    return CurrentQueueLocked();
}

void WakeLocked(MsgQueue& q) {
    // The flag records a wake that comes before the wait: WaitForWorkLocked checks it first and
    // returns at once, so the notification is not lost.
    q.signaled = true;
    q.cv.notify_all();
    // The driver's Wake only flags its event loop; it never calls back.
    if (q.driver) q.driver->Wake();
}

void WakeAllQueuesLocked() {
    for (auto& q : Queues()) WakeLocked(*q);
}

bool PostLocked(MsgQueue& q, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (q.destroyed) return false;
    QMSG m{};
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.time = internal::ClockNowMs();
    q.posted.push_back(m);
    WakeLocked(q);
    return true;
}

void RepostFrontLocked(MsgQueue& q, const QMSG& m) {
    // The message keeps its original time stamp and comes before everything else posted.
    q.posted.push_front(m);
    WakeLocked(q);
}

// The caller must hold its own reference, since the erase at the end may drop the last other one.
// Pending records are marked done but not delivered, so SendAcrossLocked returns false to their
// senders. A record already popped for processing is completed by ProcessOneSentLocked instead.
void KillQueueLocked(MsgQueue& q) {
    q.destroyed = true;
    for (auto& rec : q.sent) {
        rec->done = true;
        rec->result = nullptr;
        if (rec->waiter) rec->waiter->notify_all();
    }
    q.sent.clear();
    q.posted.clear();
    q.timers.clear();
    q.cv.notify_all();
    auto& all = Queues();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == &q; }), all.end());
}

void PurgeWindowLocked(MsgQueue& q, HWND hwnd) {
    // WM_QUIT is kept even when it names this window, because it ends the thread's whole loop.
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                  [hwnd](const QMSG& m) { return m.hwnd == hwnd && m.msg != WM_QUIT; }),
                   q.posted.end());
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                   q.timers.end());
}

void ProcessOneSentLocked(std::unique_lock<std::mutex>& lk, MsgQueue& q) {
    // Needs a non-empty list. The record is popped before the lock is released, so a nested
    // retrieval inside the handler cannot run it twice, and the local pointer keeps it alive
    // meanwhile.
    auto rec = q.sent.front();
    q.sent.pop_front();
    ++q.sentProcessed;
    // The handler may call functions that take CoreMutex, which is not recursive.
    lk.unlock();
    MRESULT result = nullptr;
    if (rec->closure) {
        rec->closure();
    } else {
        result = CallWindowProc(rec->hwnd, rec->msg, rec->mp1, rec->mp2, pmtest::Delivery::Sent);
    }
    lk.lock();
    rec->result = result;
    rec->delivered = true;
    rec->done = true;
    if (rec->waiter) rec->waiter->notify_all();
}

bool SendAcrossLocked(std::unique_lock<std::mutex>& lk, const std::shared_ptr<MsgQueue>& target,
                      const std::shared_ptr<SentRecord>& rec) {
    if (!target || target->destroyed) return false;
    // A thread without a queue can still send; nobody can send to it, so a
    // private condition variable is enough.
    static thread_local std::condition_variable ownCv;
    auto mine = CurrentQueueLocked();
    // With a queue, one condition variable signals both the reply and records arriving for this
    // thread, so a single wait covers both.
    rec->waiter = mine ? &mine->cv : &ownCv;
    target->sent.push_back(rec);
    WakeLocked(*target);
    while (!rec->done) {
        // Serving incoming records here prevents a deadlock when two threads send to each other at
        // the same time.
        if (mine && !mine->sent.empty()) {
            ProcessOneSentLocked(lk, *mine);
            continue;
        }
        rec->waiter->wait(lk, [&] { return rec->done || (mine && !mine->sent.empty()); });
    }
    return rec->delivered;
}

void WaitForWorkLocked(std::unique_lock<std::mutex>& lk, MsgQueue& q, int timeoutMs) {
    // A wake since the last wait ends this one at once, even if its work was already taken.
    // Callers must therefore look at the queue again after every return.
    if (q.signaled) {
        q.signaled = false;
        return;
    }
    if (q.driver) {
        // The driver's loop delivers input as messages; a Wake() from any
        // thread (or a Wake() that came before this call) ends the wait.
        DisplayDriver* driver = q.driver;
        lk.unlock();
        driver->WaitForEvents(timeoutMs);
        lk.lock();
    } else if (timeoutMs < 0) {
        q.cv.wait(lk, [&] { return q.signaled || q.destroyed; });
    } else {
        q.cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return q.signaled || q.destroyed; });
    }
    q.signaled = false;
}

std::vector<Timer> DueTimersLocked(MsgQueue& q) {
    const ULONG now = internal::ClockNowMs();
    std::vector<Timer> due;
    for (const Timer& t : q.timers)
        if (TimeReached(now, t.due)) due.push_back(t);
    // Compares by signed difference, as TimeReached does, and keeps list order for equal due
    // times. The results are copies; the queue's timers stay unchanged until FireTimerLocked.
    std::stable_sort(due.begin(), due.end(),
                     [](const Timer& a, const Timer& b) { return static_cast<LONG>(a.due - b.due) < 0; });
    return due;
}

// Looks the timer up again, because a handler may have stopped it since the due list was made;
// false then. With interval 100 and due 1000, firing at 1350 sets the next due time to 1450.
bool FireTimerLocked(MsgQueue& q, HWND hwnd, ULONG id, PQMSG out) {
    for (Timer& t : q.timers) {
        if (t.hwnd != hwnd || t.id != id) continue;
        // The next tick counts from now: a slow handler never makes ticks
        // pile up.
        t.due = internal::ClockNowMs() + t.interval;
        Fill(out, hwnd, WM_TIMER, MPFROMSHORT(static_cast<USHORT>(id)), nullptr);
        return true;
    }
    return false;
}

bool NextMessage(PQMSG out, HWND filter, ULONG first, ULONG last, bool remove, Retrieve how, bool timers) {
    std::unique_lock lk(CoreMutex());
    auto q = CurrentQueueLocked();
    if (!q) {
        Fill(out, 0, WM_NULL, nullptr, nullptr);
        return false;
    }
    for (;;) {
        // Checked on each turn because a sent handler runs unlocked and may destroy the queue. The
        // shared_ptr keeps the object valid until then.
        if (q->destroyed) {
            Fill(out, 0, WM_QUIT, nullptr, nullptr);
            return false;
        }
        if (!q->sent.empty()) {
            ProcessOneSentLocked(lk, *q);
            // Starts over, so all sent records are served before any posted message is looked at,
            // and changes made by the handler are seen.
            continue;
        }
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!InRange(it->msg, first, last) || !PassesWindowFilter(it->hwnd, filter)) continue;
            if (out) *out = *it;
            if (remove) q->posted.erase(it);
            return true;
        }
        if (InRange(WM_PAINT, first, last)) {
            // Paint messages are not stored but made from the window's invalid flag. Without
            // remove the flag stays set, and the next call finds the same window again.
            if (Window* w = FindInvalidLocked(*q, filter)) {
                Fill(out, w->hwnd, WM_PAINT, nullptr, nullptr);
                // Taking the message validates; WinBeginPaint does too.
                if (remove) w->invalid = false;
                return true;
            }
        }
        if (timers && InRange(WM_TIMER, first, last)) {
            for (const Timer& t : DueTimersLocked(*q)) {
                if (!PassesWindowFilter(t.hwnd, filter)) continue;
                // Only removal moves the due time on; a peek leaves the timer due.
                if (remove) return FireTimerLocked(*q, t.hwnd, t.id, out);
                Fill(out, t.hwnd, WM_TIMER, MPFROMSHORT(static_cast<USHORT>(t.id)), nullptr);
                return true;
            }
        }
        if (how == Retrieve::Peek) {
            Fill(out, 0, WM_NULL, nullptr, nullptr);
            return false;
        }
        WaitForWorkLocked(lk, *q, TimeoutToNextTimerLocked(*q));
    }
}

int DispatchReady(const std::shared_ptr<MsgQueue>& q, QMSG* quit) {
    if (quit) quit->msg = WM_NULL;
    int count = 0;
    int sentBefore = 0;
    {
        std::lock_guard lk(CoreMutex());
        sentBefore = q->sentProcessed;
    }
    bool stopped = false;
    // Retrieves from the calling thread's queue, so q must be that one. Timers are left out here
    // and handled below from a fixed list.
    auto drain = [&] {
        QMSG m{};
        while (NextMessage(&m, 0, 0, 0, true, Retrieve::Peek, false)) {
            if (m.msg == WM_QUIT) {
                if (quit) *quit = m;
                stopped = true;
                return;
            }
            WinDispatchMsg(0, &m);
            ++count;
        }
    };
    drain();
    // Each timer due now fires once, so a zero interval cannot spin.
    std::vector<Timer> due;
    if (!stopped) {
        std::lock_guard lk(CoreMutex());
        due = DueTimersLocked(*q);
    }
    for (const Timer& t : due) {
        if (stopped) break;
        QMSG m{};
        {
            std::lock_guard lk(CoreMutex());
            // An earlier handler may have stopped this timer.
            if (!FireTimerLocked(*q, t.hwnd, t.id, &m)) continue;
        }
        WinDispatchMsg(0, &m);
        ++count;
        // Messages caused by this tick are handled before the next timer, and a WM_QUIT among them
        // stops the rest.
        drain();
    }
    std::lock_guard lk(CoreMutex());
    // Sent records bypass the dispatch count, so their counter's growth is added: two posted
    // messages, one timer and three sent records give 6.
    return count + (q->sentProcessed - sentBefore);
}

void ResetQueues() {
    std::lock_guard lk(CoreMutex());
    // A copy, because KillQueueLocked erases from the real list. It also keeps each queue alive
    // while it is killed.
    auto all = Queues();
    for (auto& q : all) KillQueueLocked(*q);
    t_state.queue.reset();
    t_state.hab = 0;
}

}  // namespace pm::core

using namespace pm::core;

HAB WinInitialize(ULONG /*flOptions*/) {
    EnsurePredefinedClasses();
    // Repeated calls on one thread return the same anchor until WinTerminate clears it; 0 means
    // none.
    if (t_state.hab == 0) t_state.hab = g_nextHab.fetch_add(1);
    return t_state.hab;
}

BOOL WinTerminate(HAB hab) {
    if (hab == 0 || hab != t_state.hab) return FALSE;
    t_state.hab = 0;
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB /*hab*/, LONG /*cmsg*/) {
    EnsurePredefinedClasses();
    std::lock_guard lk(CoreMutex());
    if (CurrentQueueLocked()) return 0;  // one queue per thread
    auto q = std::make_shared<MsgQueue>();
    q->handle = g_nextQueue.fetch_add(1);
    q->thread = std::this_thread::get_id();
    // The driver is taken over once, at creation; setting the thread's driver later does not reach
    // this queue.
    q->driver = t_state.driver;
    Queues().push_back(q);
    t_state.queue = q;
    return q->handle;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    std::shared_ptr<MsgQueue> q = CurrentQueue();
    // Only the owning thread can destroy its queue.
    if (!q || q->handle != hmq) return FALSE;
    // The queue's windows go with it, as when their thread ends.
    std::vector<HWND> tops;
    {
        std::lock_guard lk(CoreMutex());
        for (HWND h : AllWindowHandles()) {
            Window* w = FindLocalWindow(h);
            if (!w || w->queue != q) continue;
            Window* parent = FindLocalWindow(w->parent);
            // Only windows whose parent is missing or on another queue are listed, since the tree
            // call takes the children along. A frame and its child on this queue give one entry,
            // the frame.
            if (!parent || parent->queue != q) tops.push_back(h);
        }
    }
    // Runs without the lock and before the queue is killed, so the queue is still usable while its
    // windows go.
    for (HWND h : tops) DestroyWindowTree(h);
    std::lock_guard lk(CoreMutex());
    KillQueueLocked(*q);
    t_state.queue.reset();
    return TRUE;
}
