// The client window of the main frame: it owns the container and the two
// popup menus and runs every refresh.
#pragma once

#include "pm/pm.h"

inline constexpr PCSZ kMainWindowClass = "MainWindow";

MRESULT MainControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Common shutdown step of a close request and the Exit command.
void QuitApplication(HWND hwnd);
