#include "support/program_reset.h"

#include "pm/pmtest.h"
#include "shell/shared/globals.h"

void ResetPlatformAndProgram() {
    // The platform first: windows it destroys may still reach the program.
    pmtest::Reset();
    ResetProgramState();
}
