// Message boxes: a core window with a modal loop on its owner's thread.
#include <optional>

#include "core/queue.h"
#include "core/window_table.h"

using namespace pm::core;
using pm::internal::MessageBoxInfo;

namespace {

bool SessionEnding(MsgQueue& q) {
    std::lock_guard lk(CoreMutex());
    return q.sessionEnding;
}

struct BoxState : pm::internal::ControlState {
    MessageBoxInfo info;
    bool dismissed = false;
    ULONG result = MBID_ERROR;
};

struct BoxTesting {
    std::mutex mutex;
    pmtest::MessageBoxResponder responder;
    std::vector<pmtest::MessageBoxCall> shown;
};

BoxTesting& Testing() {
    static auto* testing = [] {
        auto* t = new BoxTesting;
        pm::internal::AddResetHook([t] {
            std::lock_guard lk(t->mutex);
            t->responder = nullptr;
            t->shown.clear();
        });
        return t;
    }();
    return *testing;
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

std::optional<ULONG> AskResponder(const pmtest::MessageBoxCall& call, bool* noResponder) {
    pmtest::MessageBoxResponder responder;
    {
        BoxTesting& t = Testing();
        std::lock_guard lk(t.mutex);
        responder = t.responder;
    }
    *noResponder = !responder;
    if (!responder) return MBID_ERROR;
    return responder(call);
}

ULONG RunBox(HWND owner, const pmtest::MessageBoxCall& call, ULONG idWindow) {
    {
        BoxTesting& t = Testing();
        std::lock_guard lk(t.mutex);
        t.shown.push_back(call);
    }
    auto q = CurrentQueue();
    if (!q) {
        // No queue to run a loop on: only the responder can answer.
        bool none = false;
        return AskResponder(call, &none).value_or(MBID_ERROR);
    }
    HWND box = WinCreateWindow(HWND_DESKTOP, PM_PREDEF_CLASS(0xFFFF0000u | pm::internal::kMessageBoxClass),
                               call.title.c_str(), 0, 0, 0, 0, 0, owner, HWND_TOP, idWindow, nullptr, nullptr);
    if (!box) return MBID_ERROR;
    auto state = std::make_unique<BoxState>();
    state->info.owner = owner;
    state->info.text = call.text;
    state->info.title = call.title;
    state->info.style = call.style;
    state->info.buttons = ButtonsFor(call.style);
    pm::internal::SetControlState(box, std::move(state));

    const bool disableOwner = owner != 0 && owner != HWND_DESKTOP && WinIsWindowEnabled(owner);
    if (disableOwner) WinEnableWindow(owner, FALSE);
    pm::DisplayDriver* driver = ThreadDriver();
    const bool shown = driver && driver->ShowMessageBox(box);
    openBoxes.push_back(box);

    ULONG result = MBID_ERROR;
    std::optional<QMSG> quit;
    for (;;) {
        // One turn: everything of this thread that is ready, timers too.
        int dispatched = 0;
        for (;;) {
            QMSG q1{};
            dispatched += DispatchReady(q, &q1);
            if (q1.msg != WM_QUIT) break;
            if (!quit) quit = q1;  // kept for the outer loop
        }
        if (!WinIsWindow(0, box)) break;  // destroyed under us
        if (quit && SessionEnding(*q)) break;  // unanswered: MBID_ERROR
        if (BoxState* s = StateOf(box); s && s->dismissed) {
            result = s->result;
            break;
        }
        if (!shown) {
            bool none = false;
            if (auto answer = AskResponder(call, &none)) {
                result = *answer;
                break;
            }
        }
        std::unique_lock lk(CoreMutex());
        if (q->destroyed) break;
        // With a display, sleep until the driver or a timer brings work;
        // under a responder that keeps the box open, just yield briefly.
        const int timeout = shown ? TimeoutToNextTimerLocked(*q) : (dispatched ? 0 : 5);
        if (timeout != 0) WaitForWorkLocked(lk, *q, timeout);
    }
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

bool QueryMessageBox(HWND hwndBox, MessageBoxInfo* info) {
    BoxState* s = StateOf(hwndBox);
    if (!s || !info) return false;
    *info = s->info;
    return true;
}

}  // namespace pm::internal

namespace pmtest {

void SetMessageBoxResponder(MessageBoxResponder responder) {
    BoxTesting& t = Testing();
    std::lock_guard lk(t.mutex);
    t.responder = std::move(responder);
}

std::vector<MessageBoxCall> MessageBoxes() {
    BoxTesting& t = Testing();
    std::lock_guard lk(t.mutex);
    return t.shown;
}

}  // namespace pmtest

ULONG WinMessageBox(HWND /*hwndParent*/, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
    Testing();  // registers the reset hook before the first box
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
