// The dialog keyboard: focus movement, the default button, Escape, F1
// and mnemonics, all in terms of the dialog's controls in template order.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/controls.h"
#include "core/dialog.h"

namespace pm::internal {
namespace {

// Turns dialog keys and mnemonic letters into focus changes, button clicks and posted messages.
// DialogKeyPress and DialogMnemonic are the entry points; both refuse a window that is not a live
// dialog and return false when the key was not used, so the caller can treat it as ordinary input.
// Tab and arrow movement share Cycle, which walks a list of controls in template order, and the
// new focus goes through SetDialogFocus. No state is kept here: focus and controls are read from
// the dialog on each key.
ULONG StyleOf(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }
bool IsButton(HWND hwnd) { return PredefinedClassOf(hwnd) == kButtonClass; }
bool IsRadio(HWND hwnd) { return IsButton(hwnd) && (StyleOf(hwnd) & kButtonKindMask) == BS_AUTORADIOBUTTON; }
bool IsPushButton(HWND hwnd) { return IsButton(hwnd) && (StyleOf(hwnd) & kButtonKindMask) == BS_PUSHBUTTON; }

std::ptrdiff_t IndexOf(const std::vector<HWND>& controls, HWND hwnd) {
    auto it = std::find(controls.begin(), controls.end(), hwnd);
    return it == controls.end() ? -1 : it - controls.begin();
}

// The next control (step +1 or -1, wrapping) among `range` that `ok` accepts.
template <typename Pred>
HWND Cycle(const std::vector<HWND>& range, HWND from, int step, Pred ok) {
    // Takes at most n steps, so `from` itself is tested last and is returned when nothing else
    // qualifies.
    const auto n = static_cast<std::ptrdiff_t>(range.size());
    if (n == 0) return 0;
    std::ptrdiff_t i = IndexOf(range, from);
    // A start outside the range is placed just beyond the end, so that the first step lands on
    // index 0 going forward or n - 1 going back.
    if (i < 0) i = step > 0 ? -1 : n;
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        // The remainder of a negative number is negative in C++, hence the added n: from index 0
        // of 4 with step -1, (-1 + 4) % 4 gives 3.
        i = ((i + step) % n + n) % n;
        if (ok(range[static_cast<std::size_t>(i)])) return range[static_cast<std::size_t>(i)];
    }
    return 0;
}

// The controls of the WS_GROUP group that holds hwnd.
std::vector<HWND> GroupAround(const std::vector<HWND>& controls, HWND hwnd) {
    // A group runs from a WS_GROUP control up to the next one. With the style on indexes 0 and 3,
    // index 1 yields controls 0 to 2; controls ahead of the first WS_GROUP form a group of their
    // own.
    const std::ptrdiff_t at = IndexOf(controls, hwnd);
    if (at < 0) return {};
    std::ptrdiff_t first = at;
    while (first > 0 && !(StyleOf(controls[static_cast<std::size_t>(first)]) & WS_GROUP)) --first;
    // Starts after hwnd, whose own WS_GROUP opens the group and must not end it.
    std::ptrdiff_t end = at + 1;
    while (end < static_cast<std::ptrdiff_t>(controls.size()) &&
           !(StyleOf(controls[static_cast<std::size_t>(end)]) & WS_GROUP))
        ++end;
    return std::vector<HWND>(controls.begin() + first, controls.begin() + end);
}

bool MoveTab(HWND dlg, int step) {
    const HWND next = Cycle(DialogControls(dlg), DialogFocus(dlg), step,
                            [](HWND h) { return (StyleOf(h) & WS_TABSTOP) && CanTakeFocus(h); });
    return next && SetDialogFocus(next);
}

bool MoveInGroup(HWND dlg, int step) {
    const HWND focus = DialogFocus(dlg);
    // Entry fields and spin buttons use the arrows themselves.
    if (!focus || !IsButton(focus)) return false;
    const HWND next = Cycle(GroupAround(DialogControls(dlg), focus), focus, step, CanTakeFocus);
    // The arrow counts as used even when there is nowhere to go.
    if (!next || next == focus) return true;
    SetDialogFocus(next);
    // Among radio buttons the selection follows the focus; other buttons are only focused.
    if (IsRadio(next)) ButtonClick(next);
    return true;
}

bool PressDefault(HWND dlg) {
    const HWND focus = DialogFocus(dlg);
    // A focused push button takes precedence over the BS_DEFAULT one. Any other focus, a radio
    // button included, falls through to the search below.
    if (focus && IsPushButton(focus)) {
        ButtonClick(focus);
        return true;
    }
    for (HWND h : DialogControls(dlg)) {
        if (IsPushButton(h) && (StyleOf(h) & BS_DEFAULT) && WinIsWindowEnabled(h)) {
            ButtonClick(h);
            return true;
        }
    }
    return false;
}

std::string Lower(std::string s) {
    // The cast is needed because tolower is undefined for negative values, which bytes above 0x7F
    // would be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The UTF-8 character after the '~' of a text, lowered; empty for none.
std::string MnemonicOf(HWND hwnd) {
    char text[256];
    WinQueryWindowText(hwnd, sizeof text, text);
    const char* tilde = std::strchr(text, '~');
    if (!tilde || !tilde[1]) return {};
    // Continuation bytes have the form 10xxxxxx. For the bytes C3 A9 after the tilde, A9 & C0 is
    // 80, so both are taken as one character.
    std::size_t len = 1;
    while (tilde[1 + len] && (static_cast<unsigned char>(tilde[1 + len]) & 0xC0) == 0x80) ++len;
    return Lower(std::string(tilde + 1, len));
}

}  // namespace

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

bool DialogKeyPress(HWND dlg, DialogKey key) {
    if (!IsDialog(dlg)) return false;
    switch (key) {
    case DialogKey::Tab:
        return MoveTab(dlg, +1);
    case DialogKey::BackTab:
        return MoveTab(dlg, -1);
    case DialogKey::Down:
    case DialogKey::Right:
        return MoveInGroup(dlg, +1);
    case DialogKey::Up:
    case DialogKey::Left:
        return MoveInGroup(dlg, -1);
    case DialogKey::Enter:
        return PressDefault(dlg);
    case DialogKey::Space: {
        const HWND focus = DialogFocus(dlg);
        // Space is left to an entry field or spin button, which gets it as input.
        if (!focus || !IsButton(focus)) return false;
        ButtonClick(focus);
        return true;
    }
    case DialogKey::Escape:
        WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        return true;
    case DialogKey::Help:
        WinPostMsg(dlg, WM_HELP, MPFROMSHORT(static_cast<USHORT>(WinQueryWindowULong(DialogFocus(dlg), QWS_ID))),
                   MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        return true;
    }
    return false;
}

bool DialogMnemonic(HWND dlg, const std::string& letter, bool alt) {
    if (!IsDialog(dlg) || letter.empty()) return false;
    const HWND focus = DialogFocus(dlg);
    // Without Alt a letter is text for a field that has the focus.
    if (!alt && focus && !IsButton(focus)) return false;
    const std::vector<HWND> controls = DialogControls(dlg);
    const std::string wanted = Lower(letter);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const HWND h = controls[i];
        if (MnemonicOf(h) != wanted || !(StyleOf(h) & WS_VISIBLE) || !WinIsWindowEnabled(h)) continue;
        if (IsButton(h)) {
            // The focus moves before the click, since the click may end the dialog.
            SetDialogFocus(h);
            ButtonClick(h);
            return true;
        }
        if (CanTakeFocus(h)) return SetDialogFocus(h);
        // A label names the control that follows it.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (CanTakeFocus(controls[j])) return SetDialogFocus(controls[j]);
        // The first match settles the search: a label with nothing focusable after it uses up the
        // letter's turn, and later controls with the same mnemonic are not tried.
        return false;
    }
    return false;
}

}  // namespace pm::driver
