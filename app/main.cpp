// Entry point: answer --help and --version, attach the display and run the
// program.
#include <cstdio>
#include <string>

#include "pm/session.h"
#include "platform/qt/qt_driver.h"
#include "shell/command_line.h"
#include "shell/shared/kept_settings.h"
#include "shell/resources/register_resources.h"
#include "shell/startup.h"
#include "platform/sys/heap_policy.h"
#include "platform/sys/session_signals.h"

int main(int argc, char** argv) {
    // Before Qt starts: these need no display, and Qt would take options of
    // its own from the command line.
    const CommandLineAnswer answer = AnswerCommandLine(argc, argv);
    std::fputs(answer.out.c_str(), stdout);
    std::fputs(answer.err.c_str(), stderr);
    if (!answer.run) {
        return answer.exitCode;
    }
    // A logout, `kill` or Ctrl+C ends Taskwart as closing its window does:
    // the settings are written, first of all and without the display. Set
    // up before anything else: a signal during the start is not lost (it
    // ends the program at once while there is nothing to save yet).
    pm::SetEndSaver(SaveSettingsForEnd);
    pm::sys::EndSessionOnSignals();
    pm::sys::KeepLargeBlocksOutOfHeap();
    std::string error;
    if (!pmqt::InstallDriver(argc, argv, &error)) {
        std::fprintf(stderr, "taskwart: %s\n", error.c_str());
        return 1;
    }
    RegisterTaskwartResources();
    const int rc = TaskwartMain();
    pmqt::RemoveDriver();
    return rc;
}
