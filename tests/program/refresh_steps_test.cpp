// A refresh in steps: the listing read beside the loop, the merges a slice
// per turn, with the records and their order a whole refresh would give.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/process_services.h"
#include "shell/shared/globals.h"
#include "shell/main_window.h"
#include "support/fake_procfs.h"
#include "support/program_fixture.h"
#include "tasklist/refresh_steps.h"
#include "tasklist/task_list.h"

namespace {

// Slices as small as the fake trees are (the program's are larger).
constexpr std::uint32_t kSlice = 40;

// The client's answers to the refresh's own messages, as the main window
// gives them; everything else goes by.
MRESULT StepsClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == UM_REFRESH_LISTED || msg == WM_TIMER || msg == WM_SAVEAPPLICATION) {
        return MainControl(hwnd, msg, mp1, mp2);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class RefreshStepsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        pmtest::UseManualClock(true);
        pm::sys::UseProcRoot(proc_.root());
        WinRegisterClass(habMain, "StepsClient", StepsClientProc, 0, 0);
        client_ = WinCreateWindow(HWND_OBJECT, "StepsClient", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
        ASSERT_NE(client_, 0u);
        SetRefreshInSteps(true, kSlice);
    }
    void TearDown() override {
        StopRefreshReader();
        SetRefreshInSteps(false);
        pm::sys::UseProcRoot("");
        ProgramTest::TearDown();
    }

    // A tree of n processes below init: every fifth one a child of the one
    // before it, so the walk's order differs from the ids'.
    void AddTree(std::uint32_t n, std::uint32_t firstPid = 2, const char* exe = "/usr/bin/prozess") {
        FakeProcess init;
        init.pid = 1;
        init.comm = "init";
        init.exe = "/sbin/init";
        proc_.Add(init);
        for (std::uint32_t pid = firstPid; pid < firstPid + n - 1; ++pid) {
            FakeProcess p;
            p.pid = pid;
            p.parentPid = pid % 5 == 0 ? pid - 1 : 1;
            p.comm = "prozess";
            p.exe = exe;
            proc_.Add(p);
        }
    }

    // Starts a refresh in steps and waits (bounded) for the reader's
    // listing and its first step.
    void StartAndTakeListing() {
        ASSERT_FALSE(StartRefreshInSteps(client_));
        ASSERT_TRUE(RefreshInStepsUnderWay());
        ASSERT_TRUE(pmtest::PumpUntil([] { return !ListingAwaited(); }, 20000))
            << "the reader thread did not deliver a listing";
    }
    // True while the reader is still reading (no merge has run yet).
    static bool ListingAwaited() { return RefreshInStepsUnderWay() && FirstRecord() == nullptr; }
    // Over a list that is all seen: the first step cleared the marks and has
    // not reached the last processes of the walk yet (or it all ended).
    static bool FirstStepTaken() {
        for (TaskRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
            if (r->fSeen == 0) return true;
        }
        return !RefreshInStepsUnderWay();
    }
    static void StepQuietlyToTheEnd() {
        for (int guard = 0; RefreshInStepsUnderWay() && guard < 1000; ++guard) {
            pmtest::AdvanceClock(kStepPauseMs);
            pmtest::PumpMessages();
        }
    }

    // The records after each further step, until the refresh ends.
    std::vector<std::size_t> StepToTheEnd() {
        std::vector<std::size_t> counts{Records().size()};
        for (int guard = 0; RefreshInStepsUnderWay() && guard < 1000; ++guard) {
            pmtest::AdvanceClock(kStepPauseMs);
            pmtest::PumpMessages();
            counts.push_back(Records().size());
        }
        return counts;
    }

    std::vector<ULONG> WholeRefreshPids() {
        RefreshTaskList();
        return Pids();
    }

    FakeProcfs proc_;
    HWND client_ = 0;
};

TEST_F(RefreshStepsTest, StepsMergeASliceEachInTheOrderOfAWholeRefresh) {
    const std::uint32_t n = 2 * kSlice + 7;
    AddTree(n);
    const std::vector<ULONG> whole = WholeRefreshPids();
    ASSERT_EQ(whole.size(), n);
    RemoveAllTaskRecords();

    StartAndTakeListing();
    EXPECT_EQ(Records().size(), kSlice) << "the first step merged more than a slice";
    EXPECT_EQ(StepToTheEnd(), (std::vector<std::size_t>{kSlice, 2 * kSlice, n}));
    EXPECT_FALSE(RefreshInStepsUnderWay());
    EXPECT_EQ(Pids(), whole);
}

// Processes that end are swept by the last step only; those that stay keep
// their records; new ones come at the end, in the walk's order.
TEST_F(RefreshStepsTest, ASecondRefreshInStepsKeepsUpdatesAndSweepsAtTheEnd) {
    const std::uint32_t n = kSlice + 100;
    AddTree(n);
    RefreshTaskList();
    const auto before = Records();
    ASSERT_EQ(before.size(), n);
    // The records that stay (those of the processes that end are freed).
    std::vector<TaskRecord*> kept(before);
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](TaskRecord* r) { return r->ulPid >= 10 && r->ulPid < 20; }),
               kept.end());
    for (std::uint32_t pid = 10; pid < 20; ++pid) proc_.Remove(pid);
    FakeProcess late;
    late.pid = 90000;
    late.parentPid = 1;
    late.comm = "neu";
    late.exe = "/usr/bin/neu";
    proc_.Add(late);
    FakeProcess renamed;
    renamed.pid = 30;
    renamed.parentPid = 1;
    renamed.comm = "anders";
    renamed.exe = "/usr/bin/anders";
    proc_.Add(renamed);

    ASSERT_FALSE(StartRefreshInSteps(client_));
    ASSERT_TRUE(pmtest::PumpUntil(FirstStepTaken, 20000));
    ASSERT_TRUE(RefreshInStepsUnderWay());
    const auto counts = StepToTheEnd();
    ASSERT_GE(counts.size(), 2u);
    // Every step but the last leaves all records; the last one merges the
    // rest (the new process) and sweeps.
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(std::count(counts.begin(), counts.end() - 1, n), static_cast<long>(counts.size() - 1))
        << "records went before the last step";
    EXPECT_EQ(counts.back(), n - 10 + 1);

    const auto after = Records();
    ASSERT_EQ(after.size(), kept.size() + 1);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), after.begin())) << "a kept process got another record";
    EXPECT_EQ(after.back()->ulPid, 90000u);
    EXPECT_STREQ(RecordWithPid(30)->szName, "anders");
}

// Ending a task between two steps drops the refresh's lookup; the next step
// builds it again (a walk over the records) instead of walking every record
// for each process left to merge, and adds no second record for one.
TEST_F(RefreshStepsTest, ARecordRemovedBetweenStepsLeavesTheRestLinear) {
    const std::uint32_t n = kSlice + 50;
    AddTree(n);
    RefreshTaskList();
    ASSERT_FALSE(StartRefreshInSteps(client_));
    ASSERT_TRUE(pmtest::PumpUntil(FirstStepTaken, 20000));
    ASSERT_TRUE(RefreshInStepsUnderWay());
    TaskRecord* last = RecordWithPid(n);  // a child of n - 1, merged last
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->fSeen, 0u);
    RemoveTaskRecord(last);

    pmtest::StartRecording();
    StepQuietlyToTheEnd();
    std::size_t queries = 0;
    for (const auto& m : pmtest::StopRecording()) {
        queries += m.hwnd == hwndContainer && m.msg == CM_QUERYRECORD ? 1 : 0;
    }
    // The lookup built again (n), the sweep (n): linear, far from the
    // walk over all records per merge without it.
    EXPECT_LT(queries, 3 * static_cast<std::size_t>(n)) << "the steps after a removal walked the records per merge";
    std::map<ULONG, int> perPid;
    for (TaskRecord* r : Records()) ++perPid[r->ulPid];
    EXPECT_EQ(perPid.size(), n);
    EXPECT_TRUE(std::all_of(perPid.begin(), perPid.end(), [](const auto& e) { return e.second == 1; }));
}

// What ends a refresh in steps early: a whole refresh (the user's "Erneuern",
// a change of mode or interval) does its work; saving at the end empties
// the list, and no later step or listing fills it again.
TEST_F(RefreshStepsTest, AWholeRefreshOrSavingDropsTheSteps) {
    const std::uint32_t n = 2 * kSlice + 1;
    AddTree(n);
    const std::vector<ULONG> whole = WholeRefreshPids();
    RemoveAllTaskRecords();

    StartAndTakeListing();
    RefreshTaskList();
    EXPECT_FALSE(RefreshInStepsUnderWay());
    EXPECT_EQ(Pids(), whole);
    EXPECT_EQ(StepToTheEnd().size(), 1u);
    EXPECT_EQ(Pids(), whole);

    // Saving while the reader still reads: its listing is dropped.
    RemoveAllTaskRecords();
    ASSERT_FALSE(StartRefreshInSteps(client_));
    WinSendMsg(client_, WM_SAVEAPPLICATION, MPVOID, MPVOID);
    EXPECT_FALSE(RefreshInStepsUnderWay());
    // A new refresh gets the reader's next listing, never the dropped one.
    StartAndTakeListing();
    StepToTheEnd();
    EXPECT_EQ(Pids(), whole);
}

// A timer tick while a refresh is under way leaves it to finish; in
// window-list mode every refresh is whole.
TEST_F(RefreshStepsTest, OneRefreshInStepsAtATimeAndWindowListsWhole) {
    AddTree(kSlice + 1);
    StartAndTakeListing();
    EXPECT_FALSE(StartRefreshInSteps(client_));
    StepToTheEnd();
    EXPECT_EQ(Records().size(), kSlice + 1);

    Settings.fSwitchList = 1;
    EXPECT_TRUE(StartRefreshInSteps(client_));
    EXPECT_FALSE(RefreshInStepsUnderWay());
    Settings.fSwitchList = 0;
}

}  // namespace
