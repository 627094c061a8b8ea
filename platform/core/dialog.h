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

}  // namespace pm::internal
