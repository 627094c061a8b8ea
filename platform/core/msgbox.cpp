// Message boxes: a core window with a modal loop on its owner's thread.
#include <functional>
#include <memory>
#include <optional>

#include "core/queue.h"
#include "core/test_seam.h"
#include "core/window_table.h"

using namespace pm::core;
using pm::internal::MessageBoxInfo;

namespace {

bool SessionEnding(MsgQueue& q) {
    std::lock_guard lk(CoreMutex());
    return q.sessionEnding;
}

bool CloseRequested(MsgQueue& q) {
    std::lock_guard lk(CoreMutex());
    return q.closeRequested;
}

struct BoxState : pm::internal::ControlState {
    MessageBoxInfo info;
    bool dismissed = false;
    ULONG result = MBID_ERROR;
};

pm::core::ResponderSlot<pmtest::MessageBoxResponder>& Responder() {
    static auto* slot = new pm::core::ResponderSlot<pmtest::MessageBoxResponder>;
    return *slot;
}

// The boxes shown while a test keeps them (pmtest::MessageBoxes).
struct ShownBoxes {
    std::mutex mutex;
    std::vector<pmtest::MessageBoxCall> calls;
};

ShownBoxes& Shown() {
    static auto* shown = [] {
        auto* t = new ShownBoxes;
        pm::internal::AddResetHook([t] {
            auto lk = pm::core::LockBookkeeping(t->mutex);
            t->calls.clear();
        });
        return t;
    }();
    return *shown;
}

// The boxes whose loops run on this thread, the innermost last.
thread_local std::vector<HWND> openBoxes;

BoxState* StateOf(HWND hwnd) { return dynamic_cast<BoxState*>(pm::internal::GetControlState(hwnd)); }

std::vector<pm::internal::MessageBoxButton> ButtonsFor(ULONG style) {
    switch (style & 0x000F) {
    case MB_OKCANCEL:
        return {{MBID_OK, "OK"}, {MBID_CANCEL, "Abbrechen"}};
    case MB_YESNO:
        return {{MBID_YES, "Ja"}, {MBID_NO, "Nein"}};
    default:
        return {{MBID_OK, "OK"}};
    }
}

void Dismiss(HWND hwnd, ULONG id) {
    if (BoxState* s = StateOf(hwnd); s && !s->dismissed) {
        s->dismissed = true;
        s->result = id;
    }
}

// Closing the box is its most cautious answer: Cancel or No if it has one.
ULONG CloseAnswer(HWND hwnd) {
    BoxState* s = StateOf(hwnd);
    if (!s || s->info.buttons.empty()) return MBID_ERROR;
    return s->info.buttons.back().id;
}

// ---- the testing seam -----------------------------------------------------------------
// While a test keeps them, every box is recorded for pmtest::MessageBoxes.
void NoteBox(const pmtest::MessageBoxCall& call) {
    if (!pmtest::Bookkeeping()) return;
    ShownBoxes& t = Shown();
    auto lk = pm::core::LockBookkeeping(t.mutex);
    t.calls.push_back(call);
}

// How a box that no display shows is answered on one turn of its loop: the
// responder's answer, nullopt to keep it open; MBID_ERROR at once without one.
std::optional<ULONG> TestingAnswer(const pmtest::MessageBoxCall& call) {
    const pmtest::MessageBoxResponder responder = Responder().Get();
    if (!responder) return MBID_ERROR;
    return responder(call);
}

// ---- the box and its loop ---------------------------------------------------------------
HWND CreateBox(HWND owner, const pmtest::MessageBoxCall& call, ULONG idWindow) {
    HWND box = WinCreateWindow(HWND_DESKTOP, PM_PREDEF_CLASS(pm::internal::kMessageBoxClass), call.title.c_str(), 0, 0,
                               0, 0, 0, owner, HWND_TOP, idWindow, nullptr, nullptr);
    if (!box) return 0;
    auto state = std::make_unique<BoxState>();
    state->info.owner = owner;
    state->info.text = call.text;
    state->info.title = call.title;
    state->info.style = call.style;
    state->info.buttons = ButtonsFor(call.style);
    pm::internal::SetControlState(box, std::move(state));
    return box;
}

// Runs the thread's messages until the box is answered. `unshownAnswer` is
// asked once per turn when no display shows the box (null when one does).
// A WM_QUIT taken meanwhile is kept in *quit for the outer loop; it ends the
// box too when the session ends or the window manager asked to close a frame.
ULONG RunBoxLoop(const std::shared_ptr<MsgQueue>& q, HWND box,
                 const std::function<std::optional<ULONG>()>& unshownAnswer, std::optional<QMSG>* quit) {
    ULONG result = MBID_ERROR;
    for (;;) {
        // One turn: everything of this thread that is ready, timers too.
        int dispatched = 0;
        for (;;) {
            QMSG q1{};
            dispatched += DispatchReady(q, &q1);
            if (q1.msg != WM_QUIT) break;
            if (!*quit) *quit = q1;
        }
        if (!WinIsWindow(0, box)) break;        // destroyed under us
        if (*quit && SessionEnding(*q)) break;  // unanswered: MBID_ERROR
        // The window manager's close request ended the loop (its WM_CLOSE
        // came in here, as this box opened after the request): answer as
        // closing the box would.
        if (*quit && CloseRequested(*q)) {
            result = CloseAnswer(box);
            break;
        }
        if (BoxState* s = StateOf(box); s && s->dismissed) {
            result = s->result;
            break;
        }
        if (unshownAnswer) {
            if (auto answer = unshownAnswer()) {
                result = *answer;
                break;
            }
        }
        std::unique_lock lk(CoreMutex());
        if (q->destroyed) break;
        // With a display, sleep until the driver or a timer brings work;
        // under a responder that keeps the box open, just yield briefly.
        const int timeout = !unshownAnswer ? TimeoutToNextTimerLocked(*q) : (dispatched ? 0 : 5);
        if (timeout != 0) WaitForWorkLocked(lk, *q, timeout);
    }
    return result;
}

ULONG RunBox(HWND owner, const pmtest::MessageBoxCall& call, ULONG idWindow) {
    NoteBox(call);
    auto q = CurrentQueue();
    // No queue to run a loop on: only the testing interface can answer.
    if (!q) return TestingAnswer(call).value_or(MBID_ERROR);
    HWND box = CreateBox(owner, call, idWindow);
    if (!box) return MBID_ERROR;
    const bool disableOwner = owner != 0 && owner != HWND_DESKTOP && WinIsWindowEnabled(owner);
    if (disableOwner) WinEnableWindow(owner, FALSE);
    pm::DisplayDriver* driver = ThreadDriver();
    const bool shown = driver && driver->ShowMessageBox(box);
    openBoxes.push_back(box);
    std::function<std::optional<ULONG>()> unshownAnswer;
    if (!shown) unshownAnswer = [&call] { return TestingAnswer(call); };
    std::optional<QMSG> quit;
    const ULONG result = RunBoxLoop(q, box, unshownAnswer, &quit);
    openBoxes.pop_back();
    WinDestroyWindow(box);
    if (disableOwner) WinEnableWindow(owner, TRUE);
    if (quit) {
        std::lock_guard lk(CoreMutex());
        if (!q->destroyed) PostLocked(*q, quit->hwnd, WM_QUIT, quit->mp1, quit->mp2);
    }
    return result;
}

}  // namespace

namespace pm::core {

MRESULT MessageBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
        Dismiss(hwnd, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CLOSE:
        Dismiss(hwnd, CloseAnswer(hwnd));
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core

namespace pm::internal {

std::vector<HWND> OpenMessageBoxes() { return openBoxes; }

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

bool QueryMessageBox(HWND hwndBox, MessageBoxInfo* info) {
    BoxState* s = StateOf(hwndBox);
    if (!s || !info) return false;
    *info = s->info;
    return true;
}

}  // namespace pm::driver

namespace pmtest {

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder().Set(std::move(responder)); }

std::vector<MessageBoxCall> MessageBoxes() {
    ShownBoxes& t = Shown();
    std::lock_guard lk(t.mutex);
    return t.calls;
}

}  // namespace pmtest

ULONG WinMessageBox(HWND /*hwndParent*/, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
    pmtest::MessageBoxCall call{hwndOwner, pszText ? pszText : "", pszCaption ? pszCaption : "", flStyle};
    bool otherThread = false;
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwndOwner);
        otherThread = w && !IsOwnedByCaller(*w);
    }
    if (!otherThread) return RunBox(hwndOwner, call, idWindow);
    // A box owned by another thread's window runs on that thread, so the
    // owner is disabled and its loop keeps running underneath.
    ULONG result = MBID_ERROR;
    pm::internal::RunOnWindowThread(hwndOwner, [&] { result = RunBox(hwndOwner, call, idWindow); });
    return result;
}
