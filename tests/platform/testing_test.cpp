// The testing interface itself: what Reset clears, faults, pumping counts.
#include "core_fixture.h"

namespace coretest {
namespace {

class TestingTest : public CoreTest {};

TEST_F(TestingTest, ResetDropsWindowsQueuesAndTestSettingsAndRunsHooks) {
    static int hookRuns = 0;
    static bool hookAdded = false;
    if (!hookAdded) {
        pm::internal::AddResetHook([] { ++hookRuns; });
        hookAdded = true;
    }
    const int runsBefore = hookRuns;
    HWND w = Child(HWND_DESKTOP, 1);
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    pmtest::InjectFault(pmtest::Fault::AllocMem, -1);
    pmtest::UseManualClock(true);
    pmtest::StartRecording();
    pmtest::NoteCall("DosKillProcess(1, 4711)");
    EXPECT_EQ(pmtest::CallLog(), (std::vector<std::string>{"DosKillProcess(1, 4711)"}));

    pmtest::Reset();
    EXPECT_EQ(hookRuns, runsBefore + 1);
    EXPECT_FALSE(WinIsWindow(hab, w));
    EXPECT_FALSE(WinPostMsg(0, WM_USER, nullptr, nullptr));  // no queue any more
    EXPECT_FALSE(pmtest::ShouldFail(pmtest::Fault::AllocMem));
    EXPECT_TRUE(pmtest::StopRecording().empty());
    EXPECT_TRUE(pmtest::CallLog().empty());
    EXPECT_TRUE(pmtest::MessageBoxes().empty());
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "x", "y", 0, MB_OK), MBID_ERROR);  // responder gone
}

// The running program never resets and keeps no call log; a test keeps
// one from its Reset on, and can do without as the program does.
TEST_F(TestingTest, TheCallLogIsKeptFromResetOnAndCanBeDropped) {
    pmtest::NoteCall("kept");
    EXPECT_EQ(pmtest::CallLog(), (std::vector<std::string>{"kept"}));
    pmtest::KeepCallLog(false);
    EXPECT_TRUE(pmtest::CallLog().empty()) << "dropped";
    pmtest::NoteCall("not kept");
    EXPECT_TRUE(pmtest::CallLog().empty());
    pmtest::Reset();
    pmtest::NoteCall("kept again");
    EXPECT_EQ(pmtest::CallLog(), (std::vector<std::string>{"kept again"}));
}

// As the running program does not use the testing interface, its seams
// keep nothing and take no lock; using the interface again turns them on.
TEST_F(TestingTest, ProgramModeKeepsNothingUntilTheInterfaceIsUsedAgain) {
    HWND w = Child(HWND_DESKTOP, 1);
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    pmtest::StartRecording();
    pmtest::EnterProgramMode();
    WinSendMsg(w, WM_USER, nullptr, nullptr);
    pmtest::NoteCall("not kept ", 4711);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "x", "y", 0, MB_OK), MBID_ERROR) << "the responder answered";
    EXPECT_EQ(pmtest::BookkeepingCount(), 0u);
    EXPECT_TRUE(pmtest::StopRecording().empty());
    EXPECT_TRUE(pmtest::CallLog().empty());
    EXPECT_TRUE(pmtest::MessageBoxes().empty());

    pmtest::StartRecording();
    WinSendMsg(w, WM_USER, nullptr, nullptr);
    pmtest::NoteCall("kept ", 4711);
    const auto record = pmtest::StopRecording();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record[0].msg, static_cast<ULONG>(WM_USER));
    EXPECT_EQ(pmtest::CallLog(), (std::vector<std::string>{"kept 4711"}));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "x", "y", 0, MB_OK), MBID_OK);
    EXPECT_GT(pmtest::BookkeepingCount(), 0u);
}

TEST_F(TestingTest, FaultsFailTheGivenNumberOfCalls) {
    struct Case {
        int times;
        std::vector<bool> fails;
    } cases[] = {{1, {true, false}}, {2, {true, true, false}}, {-1, {true, true, true, true}}};
    for (const Case& c : cases) {
        pmtest::ClearFaults();
        pmtest::InjectFault(pmtest::Fault::ProcStatus, c.times);
        for (std::size_t i = 0; i < c.fails.size(); ++i)
            EXPECT_EQ(pmtest::ShouldFail(pmtest::Fault::ProcStatus), c.fails[i])
                << "times " << c.times << " call " << i;
        EXPECT_FALSE(pmtest::ShouldFail(pmtest::Fault::AllocRecord));
    }
}

TEST_F(TestingTest, PumpCountsWhatItDispatched) {
    pmtest::UseManualClock(true);
    HWND w = Child(HWND_DESKTOP, 1);
    EXPECT_EQ(pmtest::PumpMessages(), 1);  // the first paint
    WinPostMsg(w, WM_USER, nullptr, nullptr);
    WinPostMsg(w, WM_USER, nullptr, nullptr);
    WinStartTimer(hab, w, 1, 0);  // due at once, still only one tick per pump
    EXPECT_EQ(pmtest::PumpMessages(), 3);
    EXPECT_EQ(pmtest::PumpMessages(), 1);
}

}  // namespace
}  // namespace coretest
