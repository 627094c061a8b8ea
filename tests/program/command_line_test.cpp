// The command line: --help and --version answer without a display, anything
// else that is not an option of ours is a usage error.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/resources/register_resources.h"

namespace {

// Checks the program's answers to its command line without starting it, then compares the version
// number across the sources. Answer puts the program name in front, as argv has it, and passes the
// list to AnswerCommandLine, whose result says whether to run, what to print on which stream and
// with which code to exit. The last test takes TaskwartVersion as the reference and reads the
// packaging files from the source tree.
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
    // When both options are given, help wins, even though --version comes first.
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
        // Searching backwards from position 0 can only match at the very start, so 0 means that
        // the output begins with the expected text.
        EXPECT_EQ(a.out.rfind(c.start, 0), 0u) << a.out;
        EXPECT_TRUE(a.err.empty()) << a.err;
    }
    EXPECT_EQ(Answer({"--version"}).out, version);
    // The whole string has to match: numbers joined by at least one dot, then at most one small
    // letter, as in 1.2a or 1.10.3.
    EXPECT_TRUE(std::regex_match(TaskwartVersion(), std::regex("[0-9]+\\.[0-9]+(\\.[0-9]+)*[a-z]?")))
        << TaskwartVersion();
    EXPECT_NE(Answer({"--help"}).out.find("--version"), std::string::npos);
}

TEST(CommandLine, AnythingElseIsAUsageErrorOnStandardError) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // The wrong word is the last argument of each case, and the message must name it. A leading
    // dash makes it an unknown option, even a dash alone; a word without one is an unexpected
    // argument.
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

// The About box, --version, the package's changelog, the AppStream data
// and the manual page name one version.
std::string SourceFile(const std::string& path) {
    // A file that cannot be opened gives an empty text rather than an error; the checks on its
    // contents then fail.
    std::ifstream in(std::string(TASKWART_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CommandLine, OneVersionEverywhere) {
    const std::string version = TaskwartVersion();
    std::string about;
    for (std::size_t i = 0; i < kDlgAbout.count; ++i) {
        const std::string text = kDlgAbout.items[i].text;
        // "Version: " is 9 characters long, so the rest of the item is the bare number. If no item
        // starts that way, about stays empty and the comparison fails.
        if (text.rfind("Version: ", 0) == 0) about = text.substr(9);
    }
    EXPECT_EQ(about, version) << "the About box";
    // Only the start of the changelog counts, so the entry for the current version has to be the
    // first one.
    EXPECT_EQ(SourceFile("packaging/debian/changelog").rfind("taskwart (" + version + ") ", 0), 0u)
        << "the latest entry of packaging/debian/changelog";
    std::smatch release;
    // Kept in a variable because the match results point into this string and are read after the
    // search. The search stops at the first release element, so the newest release has to stand
    // first.
    const std::string metainfo = SourceFile("packaging/org.example.taskwart.metainfo.xml");
    ASSERT_TRUE(std::regex_search(metainfo, release, std::regex("<release version=\"([^\"]*)\"")));
    EXPECT_EQ(release[1], version) << "the newest release of the AppStream data";
    // The manual page and the package settings must hold the placeholder or variable, not a
    // number, so that they cannot fall behind.
    EXPECT_NE(SourceFile("packaging/taskwart.1.in").find("\"Taskwart @TASKWART_VERSION@\""), std::string::npos)
        << "the manual page's header";
    EXPECT_NE(SourceFile("cmake/Package.cmake").find("set(CPACK_PACKAGE_VERSION ${TASKWART_VERSION})"),
              std::string::npos)
        << "the package's version";
}

}  // namespace
