// Help libraries and help instances: markup, where a library is found,
// showing panels and the association with a frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/help_library.h"
#include "platform/core/internal.h"
#include "pm/pm.h"
#include "pm/pmtest.h"

namespace {

namespace fs = std::filesystem;
using pm::internal::ParseHelpLibrary;

// Checks help support in two layers: ParseHelpLibrary on markup held in memory, then help
// instances created from library files on disk. Spit writes those files byte for byte, replacing
// what was there, into a folder of the test's own or beside the program. The HELP variable steers
// the search for a library, and Create passes its name to WinCreateHelpInstance. Panels that get
// displayed reach a viewer callback, which collects them in shown_ for comparison.
void Spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Follows the running executable's link, so the answer does not depend on the working directory.
// read_symlink throws if the link cannot be read.
fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

TEST(HelpMarkup, PanelsJoinLinesIntoParagraphsAndKeepListItems) {
    // Mixes CRLF and LF line ends and puts a comment and a blank line before the first panel, all
    // of which the parser must accept.
    const std::string text =
        ".* a comment\r\n"
        "\n"
        ".panel 110 Hauptfenster\n"
        "Erste Zeile\n"
        "zweite Zeile.\r\n"
        "\n"
        "Liste:\n"
        "- eins\n"
        "  fortgesetzt\n"
        "- zwei\n"
        "Danach.\n"
        ".* ignored inside a panel too\n"
        ".panel 31101   Einstellungen  \n"
        ".panel 106 Leer\n";
    std::string error;
    auto lib = ParseHelpLibrary(text, &error);
    ASSERT_TRUE(lib) << error;
    ASSERT_EQ(lib->panels.size(), 3u);
    EXPECT_EQ(lib->panels.at(110).title, "Hauptfenster");
    // Adjacent lines join with one space, and a blank line starts a new paragraph. The indented
    // line continues the item "eins", while the unindented "Danach." ends the list without a blank
    // line. Items are parted by one line end, paragraphs by two.
    EXPECT_EQ(lib->panels.at(110).text, "Erste Zeile zweite Zeile.\n\nListe:\n\n• eins fortgesetzt\n• zwei\n\nDanach.");
    // The blanks around the title in the markup are not part of it.
    EXPECT_EQ(lib->panels.at(31101).title, "Einstellungen");
    // A panel without text is valid; only a missing title is refused.
    EXPECT_EQ(lib->panels.at(106).text, "");
}

TEST(HelpMarkup, MalformedLibrariesAreRefused) {
    // The numbers 0 and 65536 lie just outside 1 to 65535, the panel numbers that fit the USHORT
    // sent with HM_DISPLAY_HELP. The byte FC cannot occur in UTF-8, and C3 opens a two-byte
    // character that never gets its second byte. The text with FC is split into two literals
    // because the "f" of "fung" would otherwise be read as a further hex digit.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"only comments", ".* nothing\n"},
        {"text before the first panel", "Hallo\n.panel 1 T\n"},
        {"panel 0", ".panel 0 T\n"},
        {"panel number too large", ".panel 65536 T\n"},
        {"panel number missing", ".panel Titel\n"},
        {"title missing", ".panel 12\n"},
        {"panel twice", ".panel 5 A\n.panel 5 B\n"},
        {"unknown command", ".panel 5 A\n.bold x\n"},
        {"not UTF-8",
         ".panel 5 Pr\xFC"
         "fung\n"},
        {"cut inside a character", ".panel 5 \xC3"},
    };
    for (const auto& c : cases) EXPECT_FALSE(ParseHelpLibrary(c.text)) << c.what;
}

TEST(HelpMarkup, TheShippedLibraryHasTheProgramsPanelsInGerman) {
    // TASKWART_SOURCE_DIR must expand to a string literal, as it is joined with the rest of the
    // path at compile time.
    std::ifstream in(TASKWART_SOURCE_DIR "/shell/resources/WartD.HLP", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    auto lib = ParseHelpLibrary(text.str(), &error);
    ASSERT_TRUE(lib) << error;
    const struct {
        ULONG panel;
        const char* mentions;
    } cases[] = {{110, "Sortieren"}, {110, "Abschießen"}, {106, "Priorität"}, {31101, "Switchlist benutzen"}};
    for (const auto& c : cases) {
        // Has to stop the test here, since at() below would throw for an absent panel.
        ASSERT_TRUE(lib->panels.count(c.panel)) << c.panel;
        EXPECT_NE(lib->panels.at(c.panel).text.find(c.mentions), std::string::npos) << c.panel << ": " << c.mentions;
    }
}

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        pmtest::Reset();
        // Process id and test name keep the folders of tests running in parallel apart.
        dir_ = fs::temp_directory_path() / ("taskwart-help-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A HELP value inherited from the environment could otherwise lead the search to other
        // libraries.
        unsetenv("HELP");
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        // The callback captures this, so TearDown must take it out before the fixture is
        // destroyed.
        pm::internal::SetHelpViewer(
            [this](const std::string& title, const std::string& panel, const std::string& text) {
                shown_.push_back(title + "|" + panel + "|" + text);
            });
    }
    void TearDown() override {
        pm::internal::SetHelpViewer(nullptr);
        unsetenv("HELP");
        // The queue was created from hab_ and goes before it.
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab_);
        pmtest::Reset();
        fs::remove_all(dir_);
    }

    HWND Create(PCSZ library) {
        // A fresh structure for each call ensures that ulReturnCode does not stem from an earlier
        // one. It is a member so that tests can read the code after Create returns.
        init_ = HELPINIT{};
        init_.cb = sizeof(HELPINIT);
        init_.phtHelpTable = PMHELPTABLE_FROM_ID(4001);
        init_.pszHelpWindowTitle = const_cast<PSZ>("Taskwart Hilfe");
        init_.fShowPanelId = CMIC_HIDE_PANEL_ID;
        init_.pszHelpLibraryName = const_cast<PSZ>(library);
        return WinCreateHelpInstance(hab_, &init_);
    }

    static constexpr const char* kLibrary = ".panel 106 Information\nText der Information.\n";

    fs::path dir_;
    HAB hab_ = 0;
    HMQ hmq_ = 0;
    HELPINIT init_{};
    std::vector<std::string> shown_;
};

TEST_F(HelpTest, LibraryIsFoundInEachFolderOfHelp) {
    fs::create_directories(dir_ / "b");
    Spit(dir_ / "b" / "wartd.hlp", kLibrary);  // names differ in case only
    // Puts the only folder that exists last, behind two that do not. The search must therefore
    // pass over missing folders, split at both ";" and ":", and cope with a trailing slash.
    const std::string list =
        (dir_ / "missing").string() + ";" + (dir_ / "a").string() + ":" + (dir_ / "b").string() + "/";
    setenv("HELP", list.c_str(), 1);
    HWND hi = Create("WartD.HLP");
    EXPECT_NE(hi, 0u);
    EXPECT_EQ(init_.ulReturnCode, 0u);
    EXPECT_TRUE(WinIsWindow(hab_, hi));
}

TEST_F(HelpTest, LibraryIsFoundInTheProgramsFolder) {
    const std::string name = "TaskwartHelpTest-" + std::to_string(::getpid()) + ".HLP";
    const fs::path file = ProgramFolder() / name;
    Spit(file, kLibrary);
    HWND hi = Create(name.c_str());
    // Deleted before the check, so a failed expectation leaves nothing beside the program.
    fs::remove(file);
    EXPECT_NE(hi, 0u);
}

TEST_F(HelpTest, MissingOrBrokenLibraryGivesNoInstance) {
    setenv("HELP", dir_.c_str(), 1);
    EXPECT_EQ(Create("Nowhere.HLP"), 0u);
    EXPECT_NE(init_.ulReturnCode, 0u);
    // The file is found this time but has text before any panel, so the failure comes from parsing
    // and not from the search.
    Spit(dir_ / "Broken.HLP", "no panel here\n");
    EXPECT_EQ(Create("Broken.HLP"), 0u);
    EXPECT_NE(init_.ulReturnCode, 0u);
    EXPECT_EQ(Create(nullptr), 0u);
    EXPECT_EQ(WinCreateHelpInstance(hab_, nullptr), 0u);

    Spit(dir_ / "WartD.HLP", kLibrary);
    // The library is now valid and on the HELP path, so only the fault can explain the first 0,
    // and it lasts for one call.
    pmtest::InjectFault(pmtest::Fault::CreateHelpInstance);
    EXPECT_EQ(Create("WartD.HLP"), 0u) << "injected failure";
    EXPECT_NE(Create("WartD.HLP"), 0u) << "next call works";
}

TEST_F(HelpTest, DisplayHelpShowsThePanelUnderTheHelpWindowTitle) {
    Spit(dir_ / "WartD.HLP", kLibrary);
    setenv("HELP", dir_.c_str(), 1);
    HWND hi = Create("WartD.HLP");
    ASSERT_NE(hi, 0u);
    EXPECT_EQ(pm::internal::LastHelpPanel(hi), 0u);

    // HM_RESOURCEID in mp2 says that mp1 carries a panel number. The message is posted, so nothing
    // is shown until the loop below pumps it.
    EXPECT_TRUE(WinPostMsg(hi, HM_DISPLAY_HELP, MPFROMSHORT(106), MPFROMSHORT(HM_RESOURCEID)));
    ASSERT_TRUE(pmtest::PumpUntil([&] { return pm::internal::LastHelpPanel(hi) == 106; }, 5000))
        << "HM_DISPLAY_HELP was not handled";
    EXPECT_EQ(shown_, std::vector<std::string>{"Taskwart Hilfe|Information|Text der Information."});

    // A panel the library does not have shows nothing.
    EXPECT_NE(LONGFROMMR(WinSendMsg(hi, HM_DISPLAY_HELP, MPFROMSHORT(110), MPFROMSHORT(HM_RESOURCEID))), 0u);
    // The failed request returned a nonzero code and must leave the last panel at 106, not 110.
    EXPECT_EQ(pm::internal::LastHelpPanel(hi), 106u);
    EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(HelpTest, AssociationNeedsAnInstanceAndAWindow) {
    Spit(dir_ / "WartD.HLP", kLibrary);
    setenv("HELP", dir_.c_str(), 1);
    HWND hi = Create("WartD.HLP");
    ASSERT_NE(hi, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, "HelpTestFrame", WinDefWindowProc, 0, 0));
    HWND frame =
        WinCreateWindow(HWND_DESKTOP, "HelpTestFrame", "Taskwart", 0, 0, 0, 100, 100, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(frame, 0u);

    EXPECT_FALSE(WinAssociateHelpInstance(NULLHANDLE, frame)) << "null instance";
    // The frame is a genuine window, so this tests the kind of window and not just whether the
    // handle exists.
    EXPECT_FALSE(WinAssociateHelpInstance(frame, frame)) << "not a help instance";
    EXPECT_FALSE(WinAssociateHelpInstance(hi, 0x7FFF0000)) << "no such window";
    pmtest::InjectFault(pmtest::Fault::AssociateHelp);
    EXPECT_FALSE(WinAssociateHelpInstance(hi, frame)) << "injected failure";
    // Checked after all four refusals: none of them may leave a half-made association behind.
    EXPECT_EQ(pm::internal::QueryHelpInstance(frame), 0u);

    EXPECT_TRUE(WinAssociateHelpInstance(hi, frame));
    EXPECT_EQ(pm::internal::QueryHelpInstance(frame), hi);

    EXPECT_TRUE(WinDestroyHelpInstance(hi));
    EXPECT_FALSE(WinIsWindow(hab_, hi));
    // The frame outlives the instance, so destroying the instance must also clear the frame's
    // reference to it.
    EXPECT_EQ(pm::internal::QueryHelpInstance(frame), 0u);
    EXPECT_FALSE(WinDestroyHelpInstance(hi));
    WinDestroyWindow(frame);
}

}  // namespace
