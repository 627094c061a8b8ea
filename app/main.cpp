// Entry point: attach the Qt display and run the program.
#include <cstdio>
#include <string>

#include "qt/qt_driver.h"
#include "shell/resources/register_resources.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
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
