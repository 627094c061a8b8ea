// Testing interface of the platform layer: answers for modal boxes and
// popup menus when no display is attached, a controllable clock, fault
// injection, and a record of the messages that windows receive (for
// message-sequence tests).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pm/pmbase.h"

struct DRAGINFO;

namespace pmtest {

// ---- what it costs when nothing records -------------------------------------------------
// The layer's seams (message records, the call log, faults, the boxes shown,
// the responders) keep nothing until a test uses this interface: Reset,
// StartRecording, InjectFault, KeepCallLog(true) or setting a responder turn
// the bookkeeping on. The running program does none of these, so each seam
// costs it one relaxed load: no lock, no string, no allocation.
namespace detail {
extern std::atomic<bool> bookkeeping;
}
inline bool Bookkeeping() { return detail::bookkeeping.load(std::memory_order_relaxed); }
// Turns the bookkeeping off as in the running program (faults, recording,
// call log and responders rest) until the interface is used again, and
// zeroes BookkeepingCount.
void EnterProgramMode();
// How often a seam took the testing interface's lock or kept something since
// EnterProgramMode: a test counts what the running program would pay.
ULONG BookkeepingCount();

// ---- message boxes ----------------------------------------------------------
struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string title;
    ULONG style;
};
// Asked on each turn of a message box's modal loop (the loop keeps
// dispatching its thread's messages and timers in between). Returning a
// value dismisses the box with it; nullopt keeps the box open one more turn.
using MessageBoxResponder = std::function<std::optional<ULONG>(const MessageBoxCall&)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
// Every box shown since the last reset, in order.
std::vector<MessageBoxCall> MessageBoxes();

// ---- popup menus -------------------------------------------------------------------
// Asked when a popup menu is shown without a display: the chosen item id,
// or 0 to dismiss the menu without a choice.
using PopupMenuResponder = std::function<USHORT(HWND hwndMenu)>;
void SetPopupMenuResponder(PopupMenuResponder responder);

// ---- drags ---------------------------------------------------------------------------
// Asked on each turn of a drag run without a display (messages and timers
// of the thread are dispatched between turns). The answer moves the
// pointer, drops or cancels; points are in desktop coordinates.
struct DragCall {
    HWND hwndSource;
    int turn;          // 0 for the first question
    USHORT lastReply;  // the last drop reply (DOR_*), DOR_NEVERDROP before any
    HWND hwndOver;     // the window that gave it, 0 outside our containers
    DRAGINFO* info;    // the drag information being dragged
};
struct DragStep {
    enum Kind { Move, Drop, Cancel, Wait } kind;  // Wait: one more turn, pointer still
    POINTL pt{0, 0};
};
using DragResponder = std::function<DragStep(const DragCall&)>;
// Without a responder a drag is cancelled at once.
void SetDragResponder(DragResponder responder);

// ---- clock ---------------------------------------------------------------------------
// With the manual clock on, timers fall due only as the test advances it.
void UseManualClock(bool on);
void AdvanceClock(ULONG ms);
ULONG NowMs();

// ---- fault injection -------------------------------------------------------------------
enum class Fault {
    AllocRecord,         // CM_ALLOCRECORD returns null
    AllocFieldInfo,      // CM_ALLOCDETAILFIELDINFO returns null
    InsertFieldInfo,     // CM_INSERTDETAILFIELDINFO returns 0
    SetCnrInfo,          // CM_SETCNRINFO returns 0
    AllocMem,            // DosAllocMem fails
    SubAllocMem,         // DosSubAllocMem fails, block pointer null
    ProcStatus,          // DosQProcStatus fails
    CreateHelpInstance,  // WinCreateHelpInstance returns null
    AssociateHelp,       // WinAssociateHelpInstance fails
    AllocDraginfo,       // DrgAllocDraginfo returns null
    CreateThread,        // DosCreateThread fails
    KillProcess,         // DosKillProcess(Started) refuses: ERROR_ACCESS_DENIED
    CreateStdWindow,     // WinCreateStdWindow returns null
    OpenProfile,         // PrfOpenProfile returns null: not even a profile in memory
    Count
};
// The next `times` calls fail; times < 0 makes every call fail until reset.
void InjectFault(Fault fault, int times = 1);
void ClearFaults();
// Used by the layer itself: true when this call is to fail (consumes one).
bool ShouldFail(Fault fault);

// ---- message record -----------------------------------------------------------------------
enum class Delivery { Sent, Posted, DefProc };
struct RecordedMsg {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    Delivery how;
};
// Records every message handed to a window procedure (and, as DefProc,
// to the default window procedure) from now on, on any thread.
void StartRecording();
std::vector<RecordedMsg> StopRecording();
// Records a call of a named platform service with a short description of
// its arguments, in the same timeline (see CallLog). The log is kept from
// the first Reset() on (every test starts with one); a program that never
// resets keeps none and does not even build the description: the parts
// (texts and numbers, joined as they stand) are put together only when kept.
void NoteCallText(std::string what);
template <class... Parts>
void NoteCall(const Parts&... parts) {
    if (!Bookkeeping()) return;
    std::string what;
    const auto append = [&what](const auto& part) {
        if constexpr (std::is_convertible_v<decltype(part), std::string_view>) {
            what += std::string_view(part);
        } else {
            what += std::to_string(part);
        }
    };
    (append(parts), ...);
    NoteCallText(std::move(what));
}
// Keeps the call log from now on, or drops it and keeps none (as the
// running program does), until the next Reset().
void KeepCallLog(bool on);
std::vector<std::string> CallLog();

// ---- work counters -----------------------------------------------------------------------
// How often the controls did costly work since the last reset, so that a
// test can check that a change costs what changed, not what the control holds.
enum class Work {
    CnrLayout,         // a container laid out all its records
    CnrMeasure,        // a container measured one text
    CnrArrangeAll,     // a container arranged all its icons
    CnrRecordRepaint,  // a container asked for one record to be drawn again where it lies
    ProcStatRead,      // the process services read one process's stat file
    ProcProgramRead,   // the process services read one process's program file
    Count
};
ULONG WorkCount(Work work);
void ResetWorkCounts();
// Used by the layer itself.
void CountWork(Work work);

// ---- pumping --------------------------------------------------------------------------------
// Dispatches every message of the calling thread's queue (sent ones
// included) that is ready now, then returns; timers due by the current
// clock are dispatched too. Returns the number of messages dispatched.
int PumpMessages();
// Pumps until pred() is true or timeoutMs of real time have passed; false on
// time-out (a watchdog for tests that wait).
bool PumpUntil(const std::function<bool()>& pred, ULONG timeoutMs = 5000);
// One wait of the calling thread's loop, as the program's own loop waits
// (through the display driver where there is one), even when a message is
// already waiting: at most timeoutMs, dispatching no message.
void WaitOnce(ULONG timeoutMs);

// Drops all windows, queues, classes, timers, profiles, resources stay
// registered; responders, clock and faults go back to their defaults.
void Reset();

}  // namespace pmtest
