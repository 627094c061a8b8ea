// The button control: push buttons (BS_DEFAULT, BS_HELP) and automatic
// radio buttons, one checked per group.
#include "core/controls.h"
#include "core/queue.h"
#include "core/window_table.h"

namespace pm::internal {
namespace {

struct ButtonState : ControlState {
    bool checked = false;
};

ButtonState* StateOf(HWND hwnd) { return dynamic_cast<ButtonState*>(GetControlState(hwnd)); }

bool IsRadio(const WindowInfo& info) {
    return info.predefinedClass == kButtonClass && (info.style & kButtonKindMask) == BS_AUTORADIOBUTTON;
}

void TellDriver(HWND hwnd) {
    if (DisplayDriver* d = core::ThreadDriver()) d->WindowChanged(hwnd, kChangedState);
}

// Returns the previous state.
bool SetCheck(HWND hwnd, bool on) {
    ButtonState* s = StateOf(hwnd);
    if (!s) return false;
    const bool was = s->checked;
    if (was != on) {
        s->checked = on;
        TellDriver(hwnd);
    }
    return was;
}

}  // namespace

std::vector<HWND> GroupOf(HWND hwnd) {
    WindowInfo self;
    if (!QueryWindowInfo(hwnd, &self)) return {};
    // Siblings in creation order; a group runs from a WS_GROUP control to
    // the control before the next one.
    std::vector<HWND> group;
    bool inGroup = false;
    for (HWND sibling : ChildWindows(self.parent)) {
        WindowInfo info;
        if (!QueryWindowInfo(sibling, &info)) continue;
        if (info.style & WS_GROUP) {
            if (inGroup && sibling != hwnd) break;
            group.clear();
        }
        if (IsRadio(info)) group.push_back(sibling);
        if (sibling == hwnd) inGroup = true;
    }
    return group;
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

bool ButtonChecked(HWND hwnd) {
    ButtonState* s = StateOf(hwnd);
    return s && s->checked;
}

void ButtonClick(HWND hwnd) {
    WindowInfo info;
    if (!QueryWindowInfo(hwnd, &info) || info.predefinedClass != kButtonClass || !WinIsWindowEnabled(hwnd)) return;
    const HWND owner = info.owner ? info.owner : info.parent;
    const USHORT id = static_cast<USHORT>(info.id);
    if (IsRadio(info)) {
        for (HWND other : GroupOf(hwnd))
            if (other != hwnd) SetCheck(other, false);
        SetCheck(hwnd, true);
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMHWND(hwnd));
        return;
    }
    // A push button's command is posted, so it runs after the input that
    // caused it has been handled; a help button asks for help instead.
    WinPostMsg(owner, (info.style & BS_HELP) ? WM_HELP : WM_COMMAND, MPFROMSHORT(id),
               MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
}

}  // namespace pm::driver

namespace pm::internal {

MRESULT ButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        SetControlState(hwnd, std::make_unique<ButtonState>());
        return nullptr;
    case BM_SETCHECK:
        return MRFROMLONG(SetCheck(hwnd, SHORT1FROMMP(mp1) != 0) ? 1 : 0);
    case BM_QUERYCHECK:
        return MRFROMLONG(ButtonChecked(hwnd) ? 1 : 0);
    case BM_CLICK:
        ButtonClick(hwnd);
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::internal
