// The one reset between tests of the program.
#pragma once

// Puts the platform back to its start (windows, queues, timers, faults,
// recorded calls), then every piece of the program's state, and has the
// process list read when it is asked for, never ahead.
void ResetPlatformAndProgram();
