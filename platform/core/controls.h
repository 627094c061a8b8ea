// The standard controls' state (static, button, entry field, spin button)
// and the entry points through which the display driver reports the
// user's actions. The core is the source of truth: a peer shows what these
// report and hands every user action back here, where it becomes the
// platform's own messages to the control's owner.
#pragma once

#include <string>

#include "internal.h"

namespace pm::internal {

// The low style bits that name a button's kind (BS_PUSHBUTTON,
// BS_AUTORADIOBUTTON); a static's is kStaticKindMask.
inline constexpr ULONG kButtonKindMask = 0x000F;

// ---- button ---------------------------------------------------------------------
// The buttons of the radio group that holds hwnd, in z-order of creation.
std::vector<HWND> GroupOf(HWND hwnd);

// ---- entry field ---------------------------------------------------------------------
// The number of characters (not bytes) the field takes.
ULONG EntryTextLimit(HWND hwnd);
// The first `limit` characters of a UTF-8 text.
std::string CutToCharacters(const std::string& text, ULONG limit);

}  // namespace pm::internal
