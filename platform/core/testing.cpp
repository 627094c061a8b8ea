// The testing interface: clock, faults, message record, pumping and reset.
#include <array>
#include <atomic>
#include <chrono>
#include <deque>

#include "core/clock.h"
#include "core/queue.h"
#include "core/test_seam.h"
#include "core/window_table.h"
#include "pm/pmtest.h"

namespace {

struct TestState {
    std::mutex mutex;  // guards everything here; never held across a call out
    // Failures still to come for each fault: 0 is off, a positive number counts down, a negative
    // one never runs out.
    std::array<int, static_cast<std::size_t>(pmtest::Fault::Count)> faults{};
    bool recording = false;
    std::vector<pmtest::RecordedMsg> record;
    bool keepCalls = false;  // from the first Reset on
    std::deque<std::string> calls;
    std::vector<std::function<void()>> resetHooks;
};

std::array<std::atomic<ULONG>, static_cast<std::size_t>(pmtest::Work::Count)> g_work{};
std::atomic<ULONG> g_bookkeepingCount{0};

TestState& S() {
    // Never deleted, so code that still runs while the process's static objects are destroyed can
    // go on using it.
    static auto* state = new TestState;
    return *state;
}

// Once kept, the call log is kept even when nobody records; a long test
// keeps only the most recent calls.
constexpr std::size_t kMaxCalls = 10000;

}  // namespace

std::atomic<bool> pmtest::detail::bookkeeping{false};

namespace pm::core {

std::unique_lock<std::mutex> LockBookkeeping(std::mutex& mutex) {
    // Counted before the lock is taken. Relaxed order is enough for a plain tally that guards no
    // other data.
    g_bookkeepingCount.fetch_add(1, std::memory_order_relaxed);
    return std::unique_lock(mutex);
}

void TurnOnBookkeeping() { pmtest::detail::bookkeeping.store(true, std::memory_order_relaxed); }

void RecordDelivery(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, pmtest::Delivery how) {
    if (!pmtest::Bookkeeping()) return;
    TestState& s = S();
    auto lk = LockBookkeeping(s.mutex);
    if (s.recording) s.record.push_back(pmtest::RecordedMsg{hwnd, msg, mp1, mp2, how});
}

}  // namespace pm::core

// A hook stays for the life of the process and runs at each Reset, so a caller registers it once,
// as ResponderSlot does with its once_flag.
void pm::AddResetHook(std::function<void()> hook) {
    TestState& s = S();
    std::lock_guard lk(s.mutex);
    s.resetHooks.push_back(std::move(hook));
}

namespace pmtest {

using namespace pm::core;

void UseManualClock(bool on) {
    pm::internal::ClockSetManual(on);
    std::lock_guard lk(CoreMutex());
    // A thread already waiting worked out its time-out from the old clock; waking it makes it look
    // at its timers again.
    WakeAllQueuesLocked();
}

void AdvanceClock(ULONG ms) {
    pm::internal::ClockAdvance(ms);
    std::lock_guard lk(CoreMutex());
    WakeAllQueuesLocked();
}

ULONG NowMs() { return pm::internal::ClockNowMs(); }

// Clears only the flag and the tally. Injected faults and the record stay stored, but ShouldFail
// and RecordDelivery no longer look at them until bookkeeping is turned on again.
void EnterProgramMode() {
    pmtest::detail::bookkeeping.store(false, std::memory_order_relaxed);
    g_bookkeepingCount.store(0, std::memory_order_relaxed);
}

ULONG BookkeepingCount() { return g_bookkeepingCount.load(std::memory_order_relaxed); }

// Sets the number of failures and does not add to it: with times = 2 the next two ShouldFail calls
// for this fault return true and the third returns false. A negative number fails until
// ClearFaults, Reset or another InjectFault.
void InjectFault(Fault fault, int times) {
    if (fault >= Fault::Count) return;
    TurnOnBookkeeping();
    TestState& s = S();
    std::lock_guard lk(s.mutex);
    s.faults[static_cast<std::size_t>(fault)] = times;
}

void ClearFaults() {
    TestState& s = S();
    std::lock_guard lk(s.mutex);
    s.faults.fill(0);
}

// Asking uses up one injected failure, so call it once per attempted operation. With bookkeeping
// off it returns before touching the lock.
bool ShouldFail(Fault fault) {
    if (!Bookkeeping() || fault >= Fault::Count) return false;
    TestState& s = S();
    auto lk = LockBookkeeping(s.mutex);
    int& left = s.faults[static_cast<std::size_t>(fault)];
    if (left == 0) return false;
    if (left > 0) --left;
    return true;
}

// Starts from an empty record and an empty call log. Whether calls are logged is a separate switch
// (keepCalls), which this leaves as it is.
void StartRecording() {
    TurnOnBookkeeping();
    TestState& s = S();
    std::lock_guard lk(s.mutex);
    s.record.clear();
    s.calls.clear();
    s.recording = true;
}

std::vector<RecordedMsg> StopRecording() {
    TestState& s = S();
    std::lock_guard lk(s.mutex);
    s.recording = false;
    // The messages are moved out to the caller; StartRecording clears the vector before it is
    // filled again.
    return std::move(s.record);
}

void NoteCallText(std::string what) {
    if (!Bookkeeping()) return;
    TestState& s = S();
    auto lk = LockBookkeeping(s.mutex);
    // The running program never resets and keeps no log: every dialog,
    // menu and pointer change would add to it.
    if (!s.keepCalls) return;
    s.calls.push_back(std::move(what));
    // One is added and at most one dropped, so the log never stays above kMaxCalls: the 10001st
    // call pushes out the first.
    if (s.calls.size() > kMaxCalls) s.calls.pop_front();
}

void KeepCallLog(bool on) {
    if (on) TurnOnBookkeeping();
    TestState& s = S();
    std::lock_guard lk(s.mutex);
    s.keepCalls = on;
    if (!on) s.calls.clear();
}

std::vector<std::string> CallLog() {
    TestState& s = S();
    std::lock_guard lk(s.mutex);
    return {s.calls.begin(), s.calls.end()};
}

// Dispatches what is ready on the calling thread's queue without waiting for more, and returns the
// count; 0 if the thread has no queue.
int PumpMessages() {
    auto q = CurrentQueue();
    if (!q) return 0;
    QMSG quit{};
    const int count = DispatchReady(q, &quit);
    // A WM_QUIT stays in the queue for the caller's own loop.
    if (quit.msg == WM_QUIT) {
        std::lock_guard lk(CoreMutex());
        RepostFrontLocked(*q, quit);
    }
    return count;
}

// The condition is tested before and after each pump, so even a time-out of 0 pumps once. Time is
// taken from the steady clock, not the manual one, so the wait also ends while a test holds its
// clock still.
bool PumpUntil(const std::function<bool()>& pred, ULONG timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (pred()) return true;
        PumpMessages();
        if (pred()) return true;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= static_cast<long long>(timeoutMs)) return false;
        // At most 20 ms, so that a condition changed without waking this queue is still noticed.
        // With 45 of 50 ms gone the slice is 5 ms; the check above keeps it above zero.
        const int slice = static_cast<int>(std::min<long long>(20, timeoutMs - elapsed));
        std::unique_lock lk(CoreMutex());
        // Looked up on each turn, because the condition or a dispatched message may have created
        // or destroyed the queue.
        auto q = CurrentQueueLocked();
        if (q) {
            WaitForWorkLocked(lk, *q, slice);
        } else {
            lk.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void WaitOnce(ULONG timeoutMs) {
    std::unique_lock lk(CoreMutex());
    auto q = CurrentQueueLocked();
    if (!q) return;
    q->signaled = false;  // what is queued is dispatched by the caller's next pump
    WaitForWorkLocked(lk, *q, static_cast<int>(timeoutMs));
}

ULONG WorkCount(Work work) { return g_work[static_cast<std::size_t>(work)].load(std::memory_order_relaxed); }

void ResetWorkCounts() {
    for (auto& n : g_work) n.store(0, std::memory_order_relaxed);
}

void CountWork(Work work) { g_work[static_cast<std::size_t>(work)].fetch_add(1, std::memory_order_relaxed); }

// Hooks run last, when windows, queues and this state are already back at their start. Call
// logging stays on from here.
void Reset() {
    TurnOnBookkeeping();
    ResetWorkCounts();
    DropWindowsSilently([](const Window&) { return true; });
    ResetQueues();
    pm::internal::ClockSetManual(false);
    std::vector<std::function<void()>> hooks;
    {
        TestState& s = S();
        std::lock_guard lk(s.mutex);
        s.faults.fill(0);
        s.recording = false;
        s.record.clear();
        s.calls.clear();
        s.keepCalls = true;
        // A copy, so that the hooks remain for the next Reset and run without this mutex, which
        // AddResetHook and many other functions here take.
        hooks = s.resetHooks;
    }
    for (auto& hook : hooks) hook();
}

}  // namespace pmtest
