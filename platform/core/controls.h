// The standard controls' state (static, button, entry field, spin button)
// and the entry points through which the display driver reports the
// user's actions. The core is the source of truth: a peer shows what these
// report and hands every user action back here, where it becomes the
// platform's own messages to the control's owner.
#pragma once

#include <string>

#include "internal.h"

namespace pm::internal {

// The low style bits that name a button's or a static's kind (BS_PUSHBUTTON,
// BS_AUTORADIOBUTTON; SS_TEXT, SS_GROUPBOX, SS_ICON).
inline constexpr ULONG kButtonKindMask = 0x000F;
inline constexpr ULONG kStaticKindMask = 0x000F;

// ---- static -------------------------------------------------------------------
// The pointer an SS_ICON static shows (its text "#<id>" names the pointer
// resource), 0 for none.
HPOINTER StaticIcon(HWND hwnd);

// ---- button ---------------------------------------------------------------------
bool ButtonChecked(HWND hwnd);
// The user clicked the button (mouse, Space, Enter or a mnemonic): a push
// button posts WM_COMMAND (WM_HELP with BS_HELP) to its owner; an automatic
// radio button checks itself, unchecks the others of its group and sends
// WM_CONTROL(id, BN_CLICKED) to its owner. Nothing for a disabled button.
void ButtonClick(HWND hwnd);
// The buttons of the radio group that holds hwnd, in z-order of creation.
std::vector<HWND> GroupOf(HWND hwnd);

// ---- entry field ---------------------------------------------------------------------
// The number of characters (not bytes) the field takes.
ULONG EntryTextLimit(HWND hwnd);
// The user changed the text: it is cut to the limit at a character boundary
// and EN_CHANGE goes to the owner. A read-only field takes no typing.
void EntryTyped(HWND hwnd, const std::string& text);
// The first `limit` characters of a UTF-8 text.
std::string CutToCharacters(const std::string& text, ULONG limit);

// ---- spin button ----------------------------------------------------------------------
struct SpinInfo {
    LONG lower = 0;
    LONG upper = 0;
    LONG value = 0;    // the last value taken (always within the limits)
    std::string text;  // what the field shows: the value, or what was typed
};
bool QuerySpin(HWND hwnd, SpinInfo* info);
// Arrows, Up/Down keys and the wheel: `steps` up (negative: down), from the
// typed number if there is a valid one; the value stays within the limits.
void SpinStep(HWND hwnd, LONG steps);
// The user typed into the field; the value is taken over only by
// SPBM_QUERYVALUE with SPBQ_ALWAYSUPDATE or SPBQ_UPDATEIFVALID, or a step.
void SpinTyped(HWND hwnd, const std::string& text);
// The field lost the keyboard focus: a typed number is taken (brought to the
// nearer limit), and a text that is no number (an emptied field) shows the
// last value again, as SPBQ_ALWAYSUPDATE does.
void SpinFocusLost(HWND hwnd);

}  // namespace pm::internal
