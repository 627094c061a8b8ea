// The entry field control: a one-line text with a limit counted in
// characters. Without control data a field takes 32 characters; a text set
// or typed beyond the limit is cut, never inside a UTF-8 sequence.
#include "core/controls.h"
#include "core/queue.h"
#include "core/window_table.h"

namespace pm::internal {
namespace {

struct EntryState : ControlState {
    ULONG limit = kEntryFieldDefaultLimit;
    void AdjustText(std::string& text) override { text = CutToCharacters(text, limit); }
};

EntryState* StateOf(HWND hwnd) { return dynamic_cast<EntryState*>(GetControlState(hwnd)); }

// Stores the text as WinSetWindowText does: cut to the limit, the driver told.
void CutCurrentText(HWND hwnd) {
    WindowInfo info;
    if (QueryWindowInfo(hwnd, &info)) WinSetWindowText(hwnd, info.text.c_str());
}

}  // namespace

std::string CutToCharacters(const std::string& text, ULONG limit) {
    ULONG chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == limit) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

ULONG EntryTextLimit(HWND hwnd) {
    EntryState* s = StateOf(hwnd);
    return s ? s->limit : 0;
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

void EntryTyped(HWND hwnd, const std::string& text) {
    WindowInfo info;
    if (!QueryWindowInfo(hwnd, &info) || !StateOf(hwnd) || (info.style & ES_READONLY) || !WinIsWindowEnabled(hwnd))
        return;
    WinSetWindowText(hwnd, text.c_str());
    const HWND owner = info.owner ? info.owner : info.parent;
    WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(info.id), EN_CHANGE), MPFROMHWND(hwnd));
}

}  // namespace pm::driver

namespace pm::internal {

MRESULT EntryFieldWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        SetControlState(hwnd, std::make_unique<EntryState>());
        CutCurrentText(hwnd);
        return nullptr;
    case EM_SETTEXTLIMIT:
        if (EntryState* s = StateOf(hwnd)) {
            s->limit = SHORT1FROMMP(mp1);
            CutCurrentText(hwnd);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::internal
