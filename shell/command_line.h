// The command line, answered before any display is opened: --help and
// --version work without a desktop session, and an unknown argument ends the
// program before Qt sees it.
#pragma once

#include <string>

struct CommandLineAnswer {
    bool run = true;   // start the program; otherwise end with exitCode
    int exitCode = 0;  // 0 for --help and --version, 2 for a usage error
    std::string out;   // for standard output
    std::string err;   // for standard error
};

CommandLineAnswer AnswerCommandLine(int argc, const char* const* argv);

// The program's version ("1.2a"), as --version and the About box give it.
const char* TaskwartVersion();
