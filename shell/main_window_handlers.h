// Handlers of the main window procedure, one file each.
#pragma once

#include "pm/pm.h"

MRESULT OnCreate(HWND hwnd);
void OnCommand(HWND hwnd, USHORT command);
MRESULT OnControl(HWND hwnd, USHORT code, MPARAM mp2);
void OnMenuEnd();
// Posts msg to a dialog only while it is open (open == 1 and a handle): a
// post to handle 0 would land in the main thread's own queue.
void PostToOpenDialog(ULONG open, HWND dialog, ULONG msg);
// Drag of a record's icon (container_drag.cpp).
void OnInitDrag(const CNRDRAGINIT* init);
MRESULT OnDragOver(const CNRDRAGINFO* over);
void OnDrop(const CNRDRAGINFO* drop);
