// The three modeless dialogs: procedures handed to WinLoadDlg by the main
// window. Each sets its open flag (shell/globals.h) when it is initialised
// and clears it when it is closed.
#pragma once

#include "pm/pm.h"

MRESULT InfoBoxControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT SettingsBoxControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT AboutBoxControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
