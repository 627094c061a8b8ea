// The dialog manager: dialogs loaded from the program's templates,
// their default procedure and their dismissal.
#include "core/dialog.h"

#include <string>

#include "core/controls.h"
#include "core/queue.h"
#include "core/window_table.h"

namespace pm::internal {
namespace {

// Builds a dialog from a program's template, keeps its controls and focus in a DialogState
// attached to the frame, and takes it down again. WinLoadDlg creates the hidden frame, attaches
// the state, creates the controls, installs the program's procedure, sends WM_INITDLG, settles the
// focus and shows the window if the template asks for it. Messages that reach WinDefDlgProc can
// end the dialog: WM_CLOSE becomes a posted cancel command, and WM_COMMAND leads to WinDismissDlg.
// Focus and control queries look the state up by window handle on each call, so a window without
// one yields 0, false or an empty list.
struct DialogState : ControlState {
    std::vector<HWND> controls;  // template order
    HWND focus = 0;
    bool dismissed = false;
    ULONG result = 0;
};

// Null for a window with no control state and also for one whose state is of another kind, so the
// cast doubles as the test for being a dialog.
DialogState* StateOf(HWND hwnd) { return dynamic_cast<DialogState*>(GetControlState(hwnd)); }

HWND FirstTabStop(const DialogState& s) {
    for (HWND h : s.controls)
        if ((WinQueryWindowULong(h, QWL_STYLE) & WS_TABSTOP) && CanTakeFocus(h)) return h;
    return 0;
}

void TellDriver(HWND hwnd, ULONG changes) {
    if (DisplayDriver* d = core::ThreadDriver()) d->WindowChanged(hwnd, changes);
}

HWND CreateFrame(HWND parent, HWND owner, ULONG id, const DlgTemplate& t) {
    const POINTL pos = DialogUnitsToPels(t.x, t.y);
    const POINTL size = DialogUnitsToPels(t.cx, t.cy);
    // Created hidden: the procedure initialises it before anybody sees it.
    HWND frame = WinCreateWindow(parent, WC_FRAME, t.title, t.frameStyle & ~WS_VISIBLE, pos.x, pos.y, size.x, size.y,
                                 owner, HWND_TOP, id, nullptr, nullptr);
    if (!frame) return 0;
    {
        std::lock_guard lk(core::CoreMutex());
        if (core::Window* w = core::FindLocalWindow(frame)) w->frameFlags = t.frameCreateFlags;
    }
    TellDriver(frame, kChangedStyle);
    return frame;
}

// Stops at the first control that fails and leaves those already made in place; WinLoadDlg then
// destroys the frame.
bool CreateControls(HWND frame, const DlgTemplate& t, DialogState& state) {
    for (std::size_t i = 0; i < t.count; ++i) {
        const DlgItemTemplate& item = t.items[i];
        const POINTL pos = DialogUnitsToPels(item.x, item.y);
        const POINTL size = DialogUnitsToPels(item.cx, item.cy);
        HWND control = WinCreateWindow(frame, item.cls, item.text, item.style, pos.x, pos.y, size.x, size.y, frame,
                                       HWND_TOP, item.id, nullptr, nullptr);
        if (!control) return false;
        state.controls.push_back(control);
    }
    return true;
}

void Subclass(HWND hwnd, PFNWP proc) {
    std::lock_guard lk(core::CoreMutex());
    if (core::Window* w = core::FindLocalWindow(hwnd)) w->proc = proc;
}

}  // namespace

bool CanTakeFocus(HWND hwnd) {
    const ULONG cls = PredefinedClassOf(hwnd);
    const bool control = cls == kButtonClass || cls == kEntryFieldClass || cls == kSpinButtonClass;
    // Its own visibility: the dialog itself is still hidden while it is set up.
    return control && (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_VISIBLE) && WinIsWindowEnabled(hwnd);
}

bool IsDialog(HWND hwnd) {
    DialogState* s = StateOf(hwnd);
    return s && !s->dismissed;
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

// Looks at the window itself and its direct parent; a deeper descendant gets 0.
HWND DialogOf(HWND hwnd) {
    if (IsDialog(hwnd)) return hwnd;
    const HWND parent = WinQueryWindow(hwnd, QW_PARENT);
    return IsDialog(parent) ? parent : 0;
}

}  // namespace pm::driver

namespace pm::internal {

std::vector<HWND> DialogControls(HWND hwndDlg) {
    // Hands out a copy, so a caller's list stays valid even if the dialog's state goes away
    // meanwhile.
    DialogState* s = StateOf(hwndDlg);
    return s ? s->controls : std::vector<HWND>{};
}

SIZEL DialogFontSize() {
    if (DisplayDriver* d = core::ThreadDriver()) return d->DialogFontSize();
    return SIZEL{6, 12};
}

POINTL DialogUnitsToPels(LONG x, LONG y) {
    const SIZEL font = DialogFontSize();
    // Multiplies before dividing, so the fraction is lost only once: with the 6 by 12 fallback
    // font, x = 7 gives 42 / 4 = 10 pels, where 6 / 4 first would give 7.
    return POINTL{x * font.cx / 4, y * font.cy / 8};
}

HWND DialogFocus(HWND hwndDlg) {
    DialogState* s = StateOf(hwndDlg);
    return s ? s->focus : 0;
}

bool SetDialogFocus(HWND hwndControl) {
    DialogState* s = StateOf(WinQueryWindow(hwndControl, QW_PARENT));
    if (!s || !CanTakeFocus(hwndControl)) return false;
    s->focus = hwndControl;
    TellDriver(hwndControl, kChangedFocus);
    return true;
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

void NoteDialogFocus(HWND hwndControl) {
    // Unlike SetDialogFocus, records the focus without sending kChangedFocus to the driver.
    if (DialogState* s = StateOf(WinQueryWindow(hwndControl, QW_PARENT)); s && CanTakeFocus(hwndControl))
        s->focus = hwndControl;
}

}  // namespace pm::driver

using namespace pm::internal;

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams) {
    pmtest::NoteCall("WinLoadDlg owner=", hwndOwner, " id=", idDlg);
    std::size_t size = 0;
    const auto* t = static_cast<const DlgTemplate*>(PmFindResource(hmod, RT_DIALOG, idDlg, &size));
    if (!t || size < sizeof(DlgTemplate) || !pfnDlgProc) return 0;
    HWND frame = CreateFrame(hwndParent, hwndOwner, idDlg, *t);
    if (!frame) return 0;
    auto owned = std::make_unique<DialogState>();
    DialogState* state = owned.get();
    // Ownership moves to the window here. The plain pointer is used only until WM_INITDLG is sent,
    // because the procedure may dismiss the dialog during that message.
    SetControlState(frame, std::move(owned));
    if (!CreateControls(frame, *t, *state)) {
        WinDestroyWindow(frame);
        return 0;
    }
    // From here on the program's procedure is the dialog's procedure.
    Subclass(frame, pfnDlgProc);
    const HWND first = FirstTabStop(*state);
    const bool focused = WinSendMsg(frame, WM_INITDLG, MPFROMHWND(first), pCreateParams) != nullptr;
    if (!IsDialog(frame)) return 0;  // dismissed while it was initialised
    // A nonzero answer to WM_INITDLG says the procedure placed the focus itself, which counts only
    // if a focus is really recorded. The tab stop is searched afresh because the procedure may
    // have hidden or disabled controls.
    if (!focused || !DialogFocus(frame)) SetDialogFocus(FirstTabStop(*StateOf(frame)));
    if (t->frameStyle & WS_VISIBLE) WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    return frame;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
    pmtest::NoteCall("WinDismissDlg hwnd=", hwndDlg, " result=", usResult);
    DialogState* s = StateOf(hwndDlg);
    if (!s || s->dismissed) return FALSE;
    // Set before hiding and destroying: should either step lead back here, the second call returns
    // FALSE, and IsDialog already says no.
    s->dismissed = true;
    s->result = usResult;
    // A modeless dialog ends here: hidden at once, then destroyed, so that
    // the next load starts from the template again.
    WinShowWindow(hwndDlg, FALSE);
    WinDestroyWindow(hwndDlg);
    return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
    case WM_CONTROL:
    case WM_HELP:
        // The null answer matters for WM_INITDLG: WinLoadDlg then focuses the first tab stop.
        pm::core::RecordDelivery(hwndDlg, msg, mp1, mp2, pmtest::Delivery::DefProc);
        return nullptr;
    case WM_COMMAND:
        // A command nobody handled ends the dialog with its id.
        pm::core::RecordDelivery(hwndDlg, msg, mp1, mp2, pmtest::Delivery::DefProc);
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CLOSE:
        // Closing a dialog is cancelling it (not ending the thread's loop).
        pm::core::RecordDelivery(hwndDlg, msg, mp1, mp2, pmtest::Delivery::DefProc);
        // Posted, so the cancel arrives as an ordinary WM_COMMAND; if that comes back here, the
        // dialog is dismissed with DID_CANCEL.
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return nullptr;
    default:
        return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
}
