#pragma once

#include "pm/pm.h"

// The program: start-up, message loop and shutdown. Returns the process
// exit code: 0, or 1 when the profile, the main window or the thread that
// sets it up cannot be had (said on standard error and in a box).
int TaskwartMain();

// Creates the help instance and associates it with the main frame, warning
// when either fails.
void InitHelp();
