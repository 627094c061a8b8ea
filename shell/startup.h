#pragma once

#include "pm/pm.h"

// The program: start-up, message loop and shutdown. Returns the process
// exit code (always 0).
int TaskwartMain();

// Creates the help instance and associates it with the main frame, warning
// when either fails.
void InitHelp();
