// Per-thread message queues: sent records, posted messages, timers and the
// wait that a thread does when its queue is empty.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pm/driver.h"
#include "pm/pmwin.h"

namespace pm::core {

// A message sent from another thread, or a closure that must run on the
// queue's thread. The sender blocks until `done`.
struct SentRecord {
    HWND hwnd = 0;
    ULONG msg = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
    std::function<void()> closure;
    MRESULT result = nullptr;
    bool done = false;
    bool delivered = false;  // false when the receiver went away first
    std::condition_variable* waiter = nullptr;
};

struct Timer {
    HWND hwnd = 0;
    ULONG id = 0;
    ULONG interval = 0;
    ULONG due = 0;
};

struct MsgQueue {
    HMQ handle = 0;
    std::thread::id thread;
    std::deque<QMSG> posted;
    std::deque<std::shared_ptr<SentRecord>> sent;
    std::vector<Timer> timers;
    std::condition_variable cv;
    DisplayDriver* driver = nullptr;  // the owning thread's driver
    bool destroyed = false;
    bool signaled = false;        // something arrived since the last wait began
    bool sessionEnding = false;   // EndSession asked this thread's loop to end
    bool closeRequested = false;  // the window manager asked to close one of its frames
    int sentProcessed = 0;        // for pmtest::PumpMessages' count
};

// All "Locked" functions expect CoreMutex() held.
std::shared_ptr<MsgQueue> CurrentQueueLocked();
std::shared_ptr<MsgQueue> CurrentQueue();
// Wakes the queue's thread: its condition variable and its driver.
void WakeLocked(MsgQueue& q);
void WakeAllQueuesLocked();
bool PostLocked(MsgQueue& q, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Completes every waiting sender with 0 and marks the queue dead.
void KillQueueLocked(MsgQueue& q);
// Removes queued work aimed at a window that is going away.
void PurgeWindowLocked(MsgQueue& q, HWND hwnd);
// Pops and runs the first sent record; unlocks around the call.
void ProcessOneSentLocked(std::unique_lock<std::mutex>& lk, MsgQueue& q);
// Sends a record to another thread's queue and waits for it, serving
// records sent to the calling thread meanwhile. Returns true if the
// receiver took it.
bool SendAcrossLocked(std::unique_lock<std::mutex>& lk, const std::shared_ptr<MsgQueue>& target,
                      const std::shared_ptr<SentRecord>& rec);

enum class Retrieve { Peek, Wait };
// The queue's retrieval in its fixed order: sent (processed here), posted,
// paint, timers. `timers` false leaves timers out (pmtest pumping).
bool NextMessage(PQMSG out, HWND filter, ULONG first, ULONG last, bool remove, Retrieve how, bool timers = true);
// Waits until something arrives or the time-out (ms, -1 none) passes.
void WaitForWorkLocked(std::unique_lock<std::mutex>& lk, MsgQueue& q, int timeoutMs);
// Puts a message back at the front of the posted list (WM_QUIT kept by
// pumping helpers and modal loops).
void RepostFrontLocked(MsgQueue& q, const QMSG& m);

// Per-thread anchor and driver.
DisplayDriver*& ThreadDriver();
// Timers due now on this queue, oldest due first (pmtest pumping).
std::vector<Timer> DueTimersLocked(MsgQueue& q);
bool FireTimerLocked(MsgQueue& q, HWND hwnd, ULONG id, PQMSG out);

// Dispatches everything of the calling thread's queue that is ready now:
// sent and posted messages, paint, then each due timer once. Stops at a
// WM_QUIT, which it removes and hands back in *quit (msg WM_QUIT).
// Returns the number of messages dispatched or processed.
int DispatchReady(const std::shared_ptr<MsgQueue>& q, QMSG* quit);
int TimeoutToNextTimerLocked(const MsgQueue& q);

void ResetQueues();  // pmtest::Reset: every queue dies

}  // namespace pm::core
