// Entry point: attach the Qt display and run the program.
#include <cstdio>
#include <string>

#include "qt/qt_driver.h"
#include "shell/resources/register_resources.h"
#include "shell/startup.h"
#include "sys/session_signals.h"

int main(int argc, char** argv) {
    std::string error;
    if (!pmqt::InstallDriver(argc, argv, &error)) {
        std::fprintf(stderr, "taskwart: %s\n", error.c_str());
        return 1;
    }
    RegisterTaskwartResources();
    // A logout, `kill` or Ctrl+C ends Taskwart as closing its window does:
    // the settings are written.
    pm::sys::EndSessionOnSignals();
    const int rc = TaskwartMain();
    pmqt::RemoveDriver();
    return rc;
}
