#include "support/program_reset.h"

#include "platform/sys/process_services.h"
#include "pm/pmtest.h"
#include "shell/shared/globals.h"
#include "tasklist/refresh_steps.h"

void ResetPlatformAndProgram() {
    // A refresh in steps of an earlier test ends with its reader thread;
    // every test starts with whole refreshes.
    StopRefreshReader();
    SetRefreshInSteps(false);
    // The platform first: windows it destroys may still reach the program.
    pmtest::Reset();
    ResetProgramState();
    // Tests start and end processes right before they refresh: a listing
    // read ahead on a steady rhythm of calls could miss them.
    pm::sys::SetProcReadAhead(false);
}
