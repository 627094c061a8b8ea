// The command line: --help and --version answer without a display, anything
// else that is not an option of ours is a usage error.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

CommandLineAnswer Answer(std::vector<const char*> args) {
    args.insert(args.begin(), "taskwart");
    return AnswerCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, WithoutArgumentsTheProgramRuns) {
    const CommandLineAnswer a = Answer({});
    EXPECT_TRUE(a.run);
    EXPECT_TRUE(a.out.empty());
    EXPECT_TRUE(a.err.empty());
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    struct Case {
        std::vector<const char*> args;
        std::string start;  // how the answer begins
    };
    const std::string version = std::string("Taskwart ") + TaskwartVersion() + "\n";
    const Case cases[] = {
        {{"--help"}, "Aufruf: taskwart [OPTION]\n"},
        {{"-h"}, "Aufruf: taskwart [OPTION]\n"},
        {{"--version"}, version},
        {{"-V"}, version},
        {{"--version", "--help"}, "Aufruf: taskwart [OPTION]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CommandLineAnswer a = Answer(c.args);
        EXPECT_FALSE(a.run);
        EXPECT_EQ(a.exitCode, 0);
        EXPECT_EQ(a.out.rfind(c.start, 0), 0u) << a.out;
        EXPECT_TRUE(a.err.empty()) << a.err;
    }
    EXPECT_EQ(Answer({"--version"}).out, version);
    EXPECT_TRUE(std::regex_match(TaskwartVersion(), std::regex("[0-9]+\\.[0-9]+(\\.[0-9]+)*"))) << TaskwartVersion();
    EXPECT_NE(Answer({"--help"}).out.find("--version"), std::string::npos);
}

TEST(CommandLine, AnythingElseIsAUsageErrorOnStandardError) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--verbose"}, "taskwart: unbekannte Option »--verbose«\n"},
        {{"-x"}, "taskwart: unbekannte Option »-x«\n"},
        {{"-"}, "taskwart: unbekannte Option »-«\n"},
        {{"liste"}, "taskwart: unerwartetes Argument »liste«\n"},
        // A mistyped option is not hidden behind --help.
        {{"--help", "--hlep"}, "taskwart: unbekannte Option »--hlep«\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CommandLineAnswer a = Answer(c.args);
        EXPECT_FALSE(a.run);
        EXPECT_EQ(a.exitCode, 2);
        EXPECT_TRUE(a.out.empty()) << a.out;
        EXPECT_EQ(a.err, std::string(c.message) + "Mehr mit »taskwart --help«.\n");
    }
}

}  // namespace
