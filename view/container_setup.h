// One-time set-up of the container and the frame, on a thread of its own.
#pragma once

#include "pm/pm.h"

// Thread entry; the argument is the client window. Loads the record icon
// and the stored settings, gives the container its font, columns and view,
// asks the client to start the refresh timer, then places and shows the
// frame. Ends its thread with exit code 1.
void ContainerSetupThread(ULONG hwndClientArg);

// The steps of the thread without the thread's own queue and end (so the
// set-up can be run and checked on any thread).
void SetUpContainer(HWND hwndClientArg);

// Inserts the six detail-view columns; false when the container refused.
bool InsertDetailColumns();
