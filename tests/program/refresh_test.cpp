// Complete refreshes in both list modes, against the live system.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/core/container.h"
#include "platform/sys/process_services.h"
#include "platform/sys/window_list_source.h"
#include "shell/shared/globals.h"
#include "support/fake_desktop.h"
#include "support/fake_process_handles.h"
#include "support/fake_procfs.h"
#include "support/program_fixture.h"
#include "tasklist/task_list.h"
#include "view/container_setup.h"
#include "view/views.h"

namespace {

class RefreshTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    }
};

TEST_F(RefreshTest, ProcessListHoldsThisProcessWithParentsFirst) {
    RefreshTaskList();
    auto records = Records();
    ASSERT_FALSE(records.empty());
    std::map<ULONG, std::size_t> position;
    for (std::size_t i = 0; i < records.size(); ++i) position[records[i]->ulPid] = i;

    const ULONG self = static_cast<ULONG>(getpid());
    ASSERT_TRUE(position.count(self));
    TaskRecord* me = records[position[self]];
    EXPECT_STREQ(me->szName, "program_tests");
    EXPECT_GE(me->ulThreads, 1u);
    EXPECT_EQ(me->ulPriority >> 8, 2u);  // regular class
    const ULONG parent = static_cast<ULONG>(getppid());
    if (position.count(parent)) {
        EXPECT_LT(position[parent], position[self]);
    }
}

TEST_F(RefreshTest, UnchangedSystemKeepsTheSameRecords) {
    // Other processes of the machine may come and go (and their records be
    // freed by the second refresh, so only ours is looked at); ours stays put.
    const ULONG self = static_cast<ULONG>(getpid());
    auto find = [self](const std::vector<TaskRecord*>& v) {
        return *std::find_if(v.begin(), v.end(), [self](TaskRecord* r) { return r->ulPid == self; });
    };
    RefreshTaskList();
    TaskRecord* const before = find(Records());
    RefreshTaskList();
    EXPECT_EQ(before, find(Records()));
}

TEST_F(RefreshTest, EndedTaskLosesItsRecordAtTheNextRefresh) {
    const pid_t child = fork();
    if (child == 0) {
        for (;;) pause();
    }
    ASSERT_GT(child, 0);
    auto listed = [this, child] {
        for (TaskRecord* r : Records()) {
            if (r->ulPid == static_cast<ULONG>(child)) return r;
        }
        return static_cast<TaskRecord*>(nullptr);
    };
    RefreshTaskList();
    TaskRecord* record = listed();
    ASSERT_NE(record, nullptr);
    // A child of ours comes after its parent, this test.
    const auto records = Records();
    const auto mine = std::find_if(records.begin(), records.end(),
                                   [](TaskRecord* r) { return r->ulPid == static_cast<ULONG>(getpid()); });
    EXPECT_LT(mine - records.begin(), std::find(records.begin(), records.end(), record) - records.begin());

    EXPECT_EQ(DosKillProcess(DKP_PROCESS, static_cast<PID>(child)), NO_ERROR);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    RefreshTaskList();
    EXPECT_EQ(listed(), nullptr);
}

TEST_F(RefreshTest, FailedSnapshotLeavesTheRecordsAsTheyWere) {
    RefreshTaskList();
    const auto before = Records();
    ASSERT_FALSE(before.empty());
    pmtest::InjectFault(pmtest::Fault::ProcStatus, -1);
    RefreshTaskList();
    EXPECT_EQ(Records(), before);
    for (TaskRecord* r : Records()) EXPECT_EQ(r->fSeen, 1u);
}

TEST_F(RefreshTest, WindowListWithoutBlockWarnsOnceAndEmptiesTheList) {
    InsertRecord("left over", 1);
    Settings.fSwitchList = 1;
    pmtest::InjectFault(pmtest::Fault::SubAllocMem);
    RefreshTaskList();
    auto boxes = pmtest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Fehler beim Einlesen der\nSwitchList!");
    EXPECT_EQ(boxes[0].title, "Wichtig!");
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    EXPECT_TRUE(Records().empty());
}

TEST_F(RefreshTest, WindowListWithOnlyTheDesktopIsEmptyAndSilent) {
    // Without an X server the list holds the desktop entry alone.
    InsertRecord("left over", 1);
    Settings.fSwitchList = 1;
    RefreshTaskList();
    EXPECT_TRUE(pmtest::MessageBoxes().empty());
    EXPECT_TRUE(Records().empty());
}

// Every window is listed, however many there are; a window that went
// away goes with the next refresh.
TEST_F(RefreshTest, WindowListListsEveryWindow) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    auto desktop = std::make_shared<FakeDesktop>(host);
    pm::sys::UseWindowListSource(desktop);
    Settings.fSwitchList = 1;
    for (ULONG count : {300u, 120u, 1000u}) {
        SCOPED_TRACE(count);
        for (std::uint32_t w = 1; w <= 1000; ++w) desktop->Remove(0x400000 + w);
        for (std::uint32_t w = 1; w <= count; ++w) {
            FakeWindow window;
            window.window = 0x400000 + w;
            window.netName = "Fenster " + std::to_string(w);
            window.pid = 20000 + w;
            window.machine = host;
            desktop->Add(window);
        }
        RefreshTaskList();
        const auto names = Names();
        ASSERT_EQ(names.size(), count);
        EXPECT_EQ(names.front(), "Fenster 1");
        EXPECT_EQ(names.back(), "Fenster " + std::to_string(count));
        EXPECT_EQ(Records().back()->ulPid, 20000 + count);
    }
    EXPECT_TRUE(pmtest::MessageBoxes().empty());
    pm::sys::UseWindowListSource(nullptr);
}

// Refreshes against a fake procfs tree.
class FakeTreeRefreshTest : public RefreshTest {
protected:
    void SetUp() override {
        RefreshTest::SetUp();
        pm::sys::UseProcRoot(proc_.root());
    }
    void TearDown() override {
        pm::sys::UseProcRoot("");
        RefreshTest::TearDown();
    }
    static FakeProcess Process(std::uint32_t pid, std::uint32_t parent, const char* comm, const char* exe,
                               std::uint64_t startTime = 1000) {
        FakeProcess p;
        p.pid = pid;
        p.parentPid = parent;
        p.comm = comm;
        p.exe = exe;
        p.startTime = startTime;
        return p;
    }
    FakeProcfs proc_;
};

TEST_F(FakeTreeRefreshTest, KernelThreadsShowTheirKernelNames) {
    constexpr std::uint32_t kKernelThread = 0x00208040;
    proc_.Add(Process(1, 0, "init", "/sbin/init"));
    FakeProcess kthreadd = Process(2, 0, "kthreadd", "");
    kthreadd.flags = kKernelThread;
    proc_.Add(kthreadd);
    FakeProcess kworker = Process(3, 2, "kworker/0:1-events", "");
    kworker.flags = kKernelThread;
    proc_.Add(kworker);
    proc_.Add(Process(4, 1, "", ""));  // neither program file nor name
    RefreshTaskList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"init", "Unbekannt", "[kthreadd]", "[kworker/0:1-events]"}));
    std::vector<std::string> modules;
    for (TaskRecord* r : Records()) modules.emplace_back(r->szModule);
    EXPECT_EQ(modules, (std::vector<std::string>{"/sbin/init", "Unbekannt", "[kthreadd]", "[kworker/0:1-events]"}));
}

// "sh -c 'sleep 3; exec intruder'": the same process, another program.
TEST_F(FakeTreeRefreshTest, AProcessThatExecsIsListedUnderItsNewProgram) {
    proc_.Add(Process(1, 0, "init", "/sbin/init"));
    proc_.Add(Process(7, 1, "sh", "/usr/bin/dash"));
    proc_.Add(Process(9, 1, "alt", "/usr/bin/alt"));
    RefreshTaskList();
    ASSERT_EQ(Names(), (std::vector<std::string>{"init", "dash", "alt"}));
    const auto before = Records();

    proc_.Add(Process(7, 1, "intruder", "/usr/bin/intruder"));
    RefreshTaskList();
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"init", "intruder", "alt"}));
    EXPECT_STREQ(before[1]->szModule, "/usr/bin/intruder");
}

TEST_F(FakeTreeRefreshTest, AReusedPidIsANewTaskAtTheEnd) {
    proc_.Add(Process(1, 0, "init", "/sbin/init"));
    proc_.Add(Process(7, 1, "alt", "/usr/bin/alt", 1000));
    proc_.Add(Process(9, 1, "sh", "/bin/sh"));
    RefreshTaskList();
    ASSERT_EQ(Names(), (std::vector<std::string>{"init", "alt", "sh"}));
    TaskRecord* old = Records()[1];
    MenuRecord = old;

    proc_.Add(Process(7, 1, "neu", "/usr/bin/neu", 5000));  // id 7 handed out again
    RefreshTaskList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"init", "sh", "neu"}));
    EXPECT_EQ(Records()[2]->ullStartTime, 5000u);
    EXPECT_EQ(MenuRecord, nullptr) << "the old record was swept";
}

// A process that took the id of a listed one within the same clock tick
// (same id, same start time) is not the listed one: the old record goes,
// nothing is signalled for it, and the new process comes under its own name.
TEST_F(FakeTreeRefreshTest, AnIdReusedWithinOneTickIsANewTask) {
    auto handles = std::make_shared<FakeProcessHandles>();
    pm::sys::UseProcessHandles(handles);
    proc_.Add(Process(1, 0, "init", "/sbin/init"));
    proc_.Add(Process(4000001, 1, "alt", "/usr/bin/alt"));
    proc_.Add(Process(9, 1, "sh", "/bin/sh"));
    RefreshTaskList();
    ASSERT_EQ(Names(), (std::vector<std::string>{"init", "sh", "alt"}));
    TaskRecord* old = Records()[2];

    handles->End(4000001);
    proc_.Add(Process(4000001, 1, "neu", "/usr/bin/neu"));
    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, old->ulPid, old->ullStartTime), ERROR_INVALID_PROCID);
    MenuRecord = old;
    RefreshTaskList();
    EXPECT_EQ(MenuRecord, nullptr) << "the old record was swept";
    EXPECT_EQ(Names(), (std::vector<std::string>{"init", "sh"}));
    RefreshTaskList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"init", "sh", "neu"}));
    EXPECT_TRUE(handles->Signals().empty());
}

// A process that starts threads or is reniced shows its new values in the
// same refresh: its record alone is drawn again where it lies, with no new
// layout; an unchanged refresh draws nothing.
TEST_F(FakeTreeRefreshTest, ChangedValuesRedrawOnlyTheirRecordsInTheSameRefresh) {
    ASSERT_TRUE(InsertDetailColumns());
    ASSERT_NE(SetView(kViewDetail), 0u);
    std::vector<FakeProcess> processes;
    for (std::uint32_t pid = 1; pid <= 12; ++pid) {
        processes.push_back(Process(pid, pid == 1 ? 0 : 1, "prozess", "/usr/bin/prozess"));
        proc_.Add(processes.back());
    }
    RefreshTaskList();
    pm::internal::Container* cnr = pm::internal::ContainerFromWindow(hwndContainer);
    ASSERT_NE(cnr, nullptr);
    cnr->ContentRect();  // laid out, as the display would ask for it

    const auto redrawn = [&] {
        pmtest::ResetWorkCounts();
        RefreshTaskList();
        cnr->ContentRect();
        return std::pair{pmtest::WorkCount(pmtest::Work::CnrRecordRepaint), pmtest::WorkCount(pmtest::Work::CnrLayout)};
    };
    EXPECT_EQ(redrawn(), (std::pair<ULONG, ULONG>{0, 0})) << "an unchanged refresh drew records";

    processes[3].threads = 5;  // more threads
    processes[7].nice = 5;     // reniced
    processes[9].threads = 2;
    processes[9].nice = -3;  // both
    for (const std::uint32_t i : {3u, 7u, 9u}) proc_.Add(processes[i]);
    EXPECT_EQ(redrawn(), (std::pair<ULONG, ULONG>{3, 0})) << "three changed records: three redrawn, no layout";
    EXPECT_EQ(RecordWithPid(4)->ulThreads, 5u);
    EXPECT_EQ(RecordWithPid(10)->ulThreads, 2u);
    EXPECT_NE(RecordWithPid(8)->ulPriority, RecordWithPid(2)->ulPriority);
    EXPECT_EQ(redrawn(), (std::pair<ULONG, ULONG>{0, 0})) << "the next unchanged refresh drew records";
}

// The running program never uses the testing interface: refreshes of many
// records there take no lock of the test bookkeeping and keep nothing, and
// neither does a box that no display shows.
TEST_F(FakeTreeRefreshTest, TheRunningProgramPaysNothingForTestBookkeeping) {
    constexpr std::uint32_t kProcesses = 600;
    proc_.Add(Process(1, 0, "init", "/sbin/init"));
    for (std::uint32_t pid = 2; pid <= kProcesses / 2; ++pid) proc_.Add(Process(pid, 1, "prozess", "/usr/bin/prozess"));
    const ULONG before = pmtest::BookkeepingCount();
    RefreshTaskList();
    ASSERT_GT(pmtest::BookkeepingCount(), before) << "a test's refresh counted nothing: the count proves nothing";

    pmtest::EnterProgramMode();
    for (std::uint32_t pid = kProcesses / 2 + 1; pid <= kProcesses; ++pid)
        proc_.Add(Process(pid, 1, "prozess", "/usr/bin/prozess"));
    RefreshTaskList();  // half of them new
    for (std::uint32_t pid = 2; pid <= kProcesses; pid += 2) proc_.Remove(pid);
    RefreshTaskList();  // half of them gone
    const ULONG answer = WinMessageBox(HWND_DESKTOP, hwndClient, "Text", "Titel", 0, MB_OK);
    const ULONG taken = pmtest::BookkeepingCount();

    EXPECT_EQ(taken, 0u) << "the test bookkeeping was locked " << taken << " times";
    EXPECT_EQ(Records().size(), kProcesses / 2);
    EXPECT_EQ(answer, MBID_ERROR) << "a responder answered the running program";
    EXPECT_TRUE(pmtest::MessageBoxes().empty());
}

}  // namespace
