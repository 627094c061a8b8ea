// The program's options and their German texts.
#include "shell/command_line.h"

#include <string_view>

#ifndef TASKWART_VERSION
#error "TASKWART_VERSION must be defined by the build"
#endif

namespace {

// Turns the arguments into a CommandLineAnswer without printing or exiting: the texts, the exit
// code and whether to start the program go back to the caller. AnswerCommandLine scans the
// arguments once, and the first bad one ends the scan through UsageError. Otherwise the flags
// gathered on the way pick the answer after the loop.
constexpr char kHelp[] =
    "Aufruf: taskwart [OPTION]\n"
    "Zeigt die Tasks des Rechners in einem Fenster: seine Prozesse oder die\n"
    "Programme der Fensterliste der Arbeitsoberfläche.\n"
    "\n"
    "  -h, --help     diese Hilfe anzeigen und beenden\n"
    "  -V, --version  die Version anzeigen und beenden\n"
    "\n"
    "Ohne Option öffnet Taskwart sein Fenster; es braucht dazu eine\n"
    "Arbeitsoberfläche (einen X-Server, unter Wayland XWayland oder den\n"
    "Wayland-Treiber von Qt). Die Einstellungen stehen in\n"
    "$XDG_CONFIG_HOME/taskwart/Wart.INI (sonst ~/.config/taskwart/Wart.INI).\n"
    "Mehr in der Handbuchseite: man taskwart\n";

// Adjacent literals are joined at compile time, so TASKWART_VERSION has to be a string literal.
constexpr char kVersion[] = "Taskwart " TASKWART_VERSION "\n";

CommandLineAnswer UsageError(const std::string& what) {
    CommandLineAnswer a;
    a.run = false;
    a.exitCode = 2;
    a.err = "taskwart: " + what + "\nMehr mit »taskwart --help«.\n";
    return a;
}

}  // namespace

const char* TaskwartVersion() { return TASKWART_VERSION; }

// Every argument is checked first, so that a mistyped one is never hidden
// behind --help; then --help comes before --version, as the GNU tools do.
CommandLineAnswer AnswerCommandLine(int argc, const char* const* argv) {
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            help = true;
        } else if (arg == "-V" || arg == "--version") {
            version = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Short options are not split, so "-hV" lands here, as does a lone "-". An empty
            // argument has no first character to test and counts as unexpected below.
            return UsageError("unbekannte Option »" + std::string(arg) + "«");
        } else {
            return UsageError("unerwartetes Argument »" + std::string(arg) + "«");
        }
    }
    CommandLineAnswer a;
    if (help || version) {
        a.run = false;
        // With "-V -h" both flags are set and the help text wins; exitCode keeps its 0.
        a.out = help ? kHelp : kVersion;
    }
    return a;
}
