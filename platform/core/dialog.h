// The dialog manager's state and keyboard, for the display driver and the
// tests. A dialog is a frame window loaded from a template (WinLoadDlg)
// whose procedure is the program's dialog procedure; its controls are its
// children in template order, which is also their tab order.
#pragma once

#include <string>
#include <vector>

#include "internal.h"

namespace pm::internal {

// True for a dialog window loaded by WinLoadDlg and not yet dismissed.
bool IsDialog(HWND hwnd);
// The dialog that holds hwnd (hwnd itself when it is one), 0 for none.
HWND DialogOf(HWND hwnd);
// The dialog's controls in template order.
std::vector<HWND> DialogControls(HWND hwndDlg);

// Dialog units in pels come from the dialog font: x is a quarter of its
// average character width, y an eighth of its height.
SIZEL DialogFontSize();
POINTL DialogUnitsToPels(LONG x, LONG y);

// A button, entry field or spin button that is visible and enabled.
bool CanTakeFocus(HWND hwnd);
// The control that has the keyboard focus in a dialog, 0 for none.
HWND DialogFocus(HWND hwndDlg);
// Moves the focus to a control of a dialog; the driver is told with
// kChangedFocus. A control that cannot take the focus is refused.
bool SetDialogFocus(HWND hwndControl);
// The user put the focus on a control (a click): noted, not echoed.
void NoteDialogFocus(HWND hwndControl);

enum class DialogKey { Tab, BackTab, Up, Down, Left, Right, Enter, Escape, Space, Help };
// A key pressed in a dialog; true when the dialog manager used it (the
// focused control must not see it then). Tab and Shift+Tab move among the
// WS_TABSTOP controls; the arrows move within the focused button's group
// (an automatic radio button reached so is clicked); Enter presses the
// focused push button or else the default one; Space presses the focused
// button; Escape posts WM_COMMAND(DID_CANCEL) and F1 WM_HELP to the dialog.
bool DialogKeyPress(HWND hwndDlg, DialogKey key);
// A mnemonic letter (UTF-8, one character): the control whose text has
// '~' before it is pressed (a button) or focused (a static text focuses
// the next control). Without Alt only while the focus is on a button.
bool DialogMnemonic(HWND hwndDlg, const std::string& letter, bool alt);

}  // namespace pm::internal
