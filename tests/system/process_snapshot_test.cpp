// The process snapshot over fake procfs trees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pm/pm.h"
#include "pm/procstat.h"
#include "pm/pmtest.h"
#include "platform/sys/process_services.h"
#include "support/fake_procfs.h"

namespace {

// Fills a fake procfs tree and checks what the process listing, the priority query, the module
// name query and the kill call make of it. SetUp points the process services at proc_ and TearDown
// takes that root away again. Tests list through Snapshot, or call DosQProcStatus and
// ParseSnapshot themselves where buffer sizes matter. The services remember things from one
// listing to the next: program paths of known processes, module handles, a listing that did not
// fit its buffer. So the order of changes to the tree and of snapshots within a test is part of
// what is tested.
class ProcessSnapshotTest : public testing::Test {
protected:
    void SetUp() override { pm::sys::UseProcRoot(proc_.root()); }
    void TearDown() override { pm::sys::UseProcRoot(""); }

    // A malformed list is reported as a failure but does not end the test; value_or then yields an
    // empty list instead of reading an empty optional.
    std::vector<ListedProcess> Snapshot() {
        auto list = TakeSnapshot();
        EXPECT_TRUE(list.has_value()) << "malformed snapshot";
        return list.value_or(std::vector<ListedProcess>{});
    }

    // As a member it is built before SetUp hands out its root and destroyed after TearDown, so the
    // tree exists for as long as the services use it.
    FakeProcfs proc_;
};

constexpr std::uint32_t kKernelThread = 0x00200040;
// Linux scheduling policy numbers; 0, used directly in the table below, is the normal policy.
constexpr std::uint32_t kIdle = 5, kFifo = 1, kRr = 2, kBatch = 3;

// One fake process and the values expected for it. The cases are brace-initialised by position, so
// the order of the fields matters.
struct FieldCase {
    const char* what;
    FakeProcess process;
    const char* modulePath;  // "": module 0; nullptr: not looked at
    std::uint16_t threads;
    // The class is in the high byte and the level, 0 to 31, in the low one: 0x020F is class 2 at
    // level 15.
    std::uint16_t priority;
};

// All cases live in one tree and are read by one snapshot, so every case needs its own pid. The
// size check catches a process dropped or listed twice.
TEST_F(ProcessSnapshotTest, RecordsCarryWhatTheStatFileSays) {
    // The path carries the pid, so these processes do not share a program file by accident; a case
    // overrides just what it is about.
    auto P = [](std::uint32_t pid) {
        FakeProcess p;
        p.pid = pid;
        p.parentPid = 1;
        p.exe = "/usr/bin/prog" + std::to_string(pid);
        return p;
    };
    std::vector<FieldCase> cases;
    {
        FakeProcess p = P(4194000);  // above 16 bits, with a parent above 16 bits
        // Cut to 16 bits, the two ids would read 65232 and 4464, so a narrow field on the way
        // would show up here.
        p.parentPid = 70000;
        cases.push_back({"big ids", p, "/usr/bin/prog4194000", 1, 0x020F});
    }
    {
        FakeProcess p = P(11);
        p.comm = "a) (b\nc d)";  // the name ends at the last ')'
        p.exe = "";              // another user's process
        // Without a readable program file the bare process name takes the place of the path.
        cases.push_back({"odd name, unreadable exe", p, "a) (b\nc d)", 1, 0x020F});
    }
    {
        FakeProcess p = P(12);
        p.parentPid = 2;
        p.comm = "kworker/0:1-events";
        p.flags = kKernelThread;
        p.exe = "";
        // There is no program file here either, but the name is expected in square brackets, which
        // sets it apart from the bare name of the case before.
        cases.push_back({"kernel thread", p, "[kworker/0:1-events]", 1, 0x020F});
    }
    {
        FakeProcess p = P(14);
        p.comm = "";
        p.exe = "";
        // With nothing to name the process, the path stays empty and the module handle has to be
        // 0.
        cases.push_back({"neither program file nor name", p, "", 1, 0x020F});
    }
    {
        FakeProcess p = P(13);
        p.threads = 70000;
        // The expected field has 16 bits: 70000 must stop at 65535 and not wrap round to 4464.
        cases.push_back({"thread count clamped", p, "/usr/bin/prog13", 65535, 0x020F});
    }
    // The levels fit a rounded linear scale. Nice 19 down to -20 maps to 0 up to 31: nice 10 gives
    // 9 * 31 / 39 = 7.15, so 7. Real-time priority 1 to 99 maps likewise: 50 gives 49 * 31 / 98 =
    // 15.5, so 16 (0x10). The policy picks the class: idle 1, normal and batch 2, FIFO and round
    // robin 3.
    const struct {
        int nice;
        std::uint32_t policy, rt;
        std::uint16_t priority;
    } priorities[] = {
        {19, 0, 0, 0x0200},    {10, 0, 0, 0x0207},     {-10, 0, 0, 0x0217},
        {-20, 0, 0, 0x021F},   {0, kBatch, 0, 0x020F}, {0, kIdle, 0, 0x0100},
        {0, kFifo, 1, 0x0300}, {0, kRr, 50, 0x0310},   {0, kFifo, 99, 0x031F},
    };
    // Starts above the pids 11 to 14 used by the cases before, so that no entry replaces another.
    std::uint32_t pid = 20;
    for (const auto& pr : priorities) {
        FakeProcess p = P(pid++);
        p.nice = pr.nice;
        p.policy = pr.policy;
        p.rtPriority = pr.rt;
        cases.push_back({"priority", p, nullptr, 1, pr.priority});
    }
    for (auto& c : cases) proc_.Add(c.process);

    std::vector<ListedProcess> list = Snapshot();
    ASSERT_EQ(list.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " pid " + std::to_string(c.process.pid));
        const ListedProcess* p = FindProcess(list, c.process.pid);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->parentPid, c.process.parentPid);
        EXPECT_EQ(p->startTime, c.process.startTime);
        EXPECT_EQ(p->threads, c.threads);
        EXPECT_EQ(p->priority, c.priority);
        if (c.modulePath != nullptr) {
            EXPECT_EQ(p->modulePath, c.modulePath);
            // Compares two truth values: the handle is 0 exactly when the path is empty.
            EXPECT_EQ(p->module == 0, *c.modulePath == '\0');
        }
        // No expected priority is 0, so a call that reports success without storing a result is
        // caught. The answer has to agree with the one in the list.
        USHORT prty = 0;
        EXPECT_EQ(DosGetPrty(PRTYS_PROCESS, &prty, c.process.pid), NO_ERROR);
        EXPECT_EQ(prty, c.priority);
    }
}

TEST_F(ProcessSnapshotTest, ListsProcessesInIdOrderAndSkipsTheRest) {
    // Added out of order. The result must be sorted as numbers; sorted as text, 100000 would come
    // before 20 and 4 would come last.
    for (std::uint32_t pid : {300u, 20u, 100000u, 4u}) {
        FakeProcess p;
        p.pid = pid;
        p.parentPid = pid == 20 ? 300 : 0;  // a child with the smaller id (ids wrapped)
        proc_.Add(p);
    }
    proc_.AddVanished(50);  // ended between the listing and the read
    proc_.AddFile("self", "");
    proc_.AddFile("cpuinfo", "processor : 0\n");
    // All digits, but with a leading zero, which is not how procfs writes a process id; it must
    // not be listed as 123.
    proc_.AddFile("0123", "");

    std::vector<ListedProcess> list = Snapshot();
    std::vector<std::uint32_t> pids;
    for (const auto& p : list) pids.push_back(p.pid);
    EXPECT_EQ(pids, (std::vector<std::uint32_t>{4, 20, 300, 100000}));
    EXPECT_EQ(FindProcess(list, 20)->parentPid, 300u);
}

// The snapshots build on each other: each compares process 42 with what the one before it
// remembered. Adding the same pid again replaces the entry in the tree.
TEST_F(ProcessSnapshotTest, ProgramFileIsReadOnlyForNewProcesses) {
    FakeProcess p;
    p.pid = 42;
    p.comm = "bash";
    p.exe = "/usr/bin/bash";
    proc_.Add(p);
    EXPECT_EQ(FindProcess(Snapshot(), 42)->modulePath, "/usr/bin/bash");

    // Same id, start time and name: the same process; its link is not read.
    p.exe = "/usr/bin/other";
    proc_.Add(p);
    EXPECT_EQ(FindProcess(Snapshot(), 42)->modulePath, "/usr/bin/bash");

    // Another start time: a new process under a reused id.
    p.startTime = 2000;
    proc_.Add(p);
    EXPECT_EQ(FindProcess(Snapshot(), 42)->modulePath, "/usr/bin/other");

    // A new name: the process runs another program now (exec).
    p.comm = "python3";
    p.exe = "/usr/bin/python3";
    proc_.Add(p);
    EXPECT_EQ(FindProcess(Snapshot(), 42)->modulePath, "/usr/bin/python3");
}

// A refresh reads each process's stat file once; the program file only of
// a process not listed before, or one whose name changed (exec).
TEST_F(ProcessSnapshotTest, ReadsOneStatFilePerKnownProcessAndNoProgramFile) {
    constexpr std::uint32_t kProcesses = 300;
    for (std::uint32_t i = 0; i < kProcesses; ++i) {
        FakeProcess p;
        p.pid = 100 + i;
        // Seven names for 300 processes: the count of 300 program reads below shows that a first
        // listing reads per process, not per distinct path.
        p.comm = "prog" + std::to_string(i % 7);
        p.exe = "/usr/bin/" + p.comm;
        proc_.Add(p);
    }
    pmtest::ResetWorkCounts();
    ASSERT_EQ(Snapshot().size(), kProcesses);
    EXPECT_EQ(pmtest::WorkCount(pmtest::Work::ProcStatRead), kProcesses);
    EXPECT_EQ(pmtest::WorkCount(pmtest::Work::ProcProgramRead), kProcesses);

    for (int refresh = 0; refresh < 3; ++refresh) {
        // Cleared in every round, so that the counts belong to one refresh and a late extra read
        // cannot hide in a total.
        pmtest::ResetWorkCounts();
        ASSERT_EQ(Snapshot().size(), kProcesses);
        EXPECT_EQ(pmtest::WorkCount(pmtest::Work::ProcStatRead), kProcesses) << "refresh " << refresh;
        EXPECT_EQ(pmtest::WorkCount(pmtest::Work::ProcProgramRead), 0u) << "refresh " << refresh;
    }

    // One exec and one new process: two program files, still one stat each.
    FakeProcess changed;
    // Listed before as prog1 (index 50, 50 % 7 = 1) with the same default start time, so the name
    // alone marks the exec.
    changed.pid = 150;
    changed.comm = "python3";
    changed.exe = "/usr/bin/python3";
    proc_.Add(changed);
    FakeProcess added;
    added.pid = 5000;
    added.exe = "/usr/bin/neu";
    proc_.Add(added);
    pmtest::ResetWorkCounts();
    std::vector<ListedProcess> list = Snapshot();
    ASSERT_EQ(list.size(), kProcesses + 1);
    EXPECT_EQ(pmtest::WorkCount(pmtest::Work::ProcStatRead), kProcesses + 1);
    EXPECT_EQ(pmtest::WorkCount(pmtest::Work::ProcProgramRead), 2u);
    EXPECT_EQ(FindProcess(list, 150)->modulePath, "/usr/bin/python3");
}

// Two processes running the same file get one module handle, and that handle ends once a snapshot
// no longer finds them.
TEST_F(ProcessSnapshotTest, ModuleHandlesAreSharedAndDroppedWithTheirProcesses) {
    for (std::uint32_t pid : {7u, 8u}) {
        FakeProcess p;
        p.pid = pid;
        p.exe = "/usr/bin/sh";
        proc_.Add(p);
    }
    std::vector<ListedProcess> list = Snapshot();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].module, 0);
    EXPECT_EQ(list[0].module, list[1].module);

    proc_.Remove(7);
    proc_.Remove(8);
    // Called for its effect: removing the entries from the tree changes nothing by itself, the
    // handle is dropped when the list is read again.
    Snapshot();
    // Filled beforehand, so the empty string below proves that the failing call cleared the
    // buffer.
    char name[256] = "unverändert";
    EXPECT_EQ(DosQueryModuleName(list[0].module, sizeof name, name), ERROR_INVALID_HANDLE);
    EXPECT_STREQ(name, "");
    // 0 is what a process without a path carries, and it must not name a module.
    EXPECT_EQ(DosQueryModuleName(0, sizeof name, name), ERROR_INVALID_HANDLE);
}

TEST_F(ProcessSnapshotTest, ModuleNameIsCutAtACharacterBoundary) {
    FakeProcess p;
    p.pid = 9;
    p.exe = "/opt/äö";  // "/opt/" then two 2-byte characters
    proc_.Add(p);
    // The handle is copied out of a temporary list that is gone after this statement.
    std::uint16_t module = FindProcess(Snapshot(), 9)->module;
    const struct {
        ULONG cb;
        const char* expected;
    } cases[] = {{1, ""}, {6, "/opt/"}, {7, "/opt/"}, {8, "/opt/ä"}, {9, "/opt/ä"}, {10, "/opt/äö"}, {256, "/opt/äö"}};
    for (const auto& c : cases) {
        char name[256];
        // Leaves no zero byte in the buffer, so a missing terminator cannot go unnoticed.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(DosQueryModuleName(module, c.cb, name), NO_ERROR);
        EXPECT_STREQ(name, c.expected) << "cb " << c.cb;
    }
}

TEST_F(ProcessSnapshotTest, TooSmallBufferFailsAndTheDoubledOneHoldsAll) {
    // 300 processes of 4 threads: 300 * (40 + 112) bytes, more than 32 KiB.
    for (std::uint32_t pid = 1; pid <= 300; ++pid) {
        FakeProcess p;
        p.pid = pid;
        p.threads = 4;
        p.exe = "/usr/bin/p";
        proc_.Add(p);
    }
    // 40 bytes per process and 28 per thread make 152 bytes each, 45600 in all, plus header and
    // end record. Success with exactly this size and overflow with one byte less pin the layout
    // down from both sides.
    const std::size_t need = procstat::kHeaderSize + 300 * (40 + 4 * 28) + procstat::kEndRecordSize;
    std::vector<unsigned char> buffer(need);
    ASSERT_EQ(DosQProcStatus(buffer.data(), static_cast<ULONG>(need)), NO_ERROR);
    ASSERT_TRUE(ParseSnapshot(buffer.data(), need).has_value());

    // The same buffer, now said to be smaller: what it held before must not
    // pass for a list.
    for (ULONG cb : {ULONG(procstat::kInitialBufferSize), ULONG(need - 1)}) {
        EXPECT_EQ(DosQProcStatus(buffer.data(), cb), ERROR_BUFFER_OVERFLOW) << cb;
        EXPECT_FALSE(ParseSnapshot(buffer.data(), cb).has_value()) << cb;
        std::uint32_t first;
        // Copied out because the buffer is plain bytes. An offset at or beyond the stated size
        // keeps a reader from walking the records left from the earlier call.
        std::memcpy(&first, buffer.data() + procstat::kHeaderFirstProcess, 4);
        EXPECT_GE(first, cb) << "first record must point nowhere";
    }
    // The initial size was just shown to be too small for this tree, so TakeSnapshot has to grow
    // its buffer to get here.
    auto list = TakeSnapshot();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 300u);
}

TEST_F(ProcessSnapshotTest, RetryWithALargerBufferReusesTheListingJustRead) {
    for (std::uint32_t pid = 1; pid <= 300; ++pid) {
        FakeProcess p;
        p.pid = pid;
        p.threads = 4;
        proc_.Add(p);
    }
    std::vector<unsigned char> buffer(1 << 20);
    // The buffer is really 1 MiB; only the size passed is small. The overflow leaves the listing
    // behind for the next call.
    ASSERT_EQ(DosQProcStatus(buffer.data(), procstat::kInitialBufferSize), ERROR_BUFFER_OVERFLOW);
    // A process that starts between the two calls is not read again: the
    // retry costs no second pass over procfs (a doubling retry would read it
    // once per doubling).
    FakeProcess late;
    late.pid = 301;
    proc_.Add(late);
    ASSERT_EQ(DosQProcStatus(buffer.data(), static_cast<ULONG>(buffer.size())), NO_ERROR);
    auto retried = ParseSnapshot(buffer.data(), buffer.size());
    ASSERT_TRUE(retried.has_value());
    EXPECT_EQ(retried->size(), 300u);
    // The next snapshot reads procfs again.
    EXPECT_EQ(Snapshot().size(), 301u);
}

TEST_F(ProcessSnapshotTest, AListingReadAheadIsHandedOutOnceThenProcfsIsReadAgain) {
    FakeProcess p;
    p.pid = 10;
    proc_.Add(p);
    pm::sys::SetProcReadAhead(true);
    EXPECT_EQ(Snapshot().size(), 1u);
    p.pid = 11;
    proc_.Add(p);
    // Reads at a known point, after process 11 was added and before 12, so the counts below do not
    // depend on timing.
    pm::sys::ReadProcessesAheadNow();
    p.pid = 12;
    proc_.Add(p);
    // What was read ahead, without the process that came after it...
    EXPECT_EQ(Snapshot().size(), 2u);
    // ...and only once: the next call reads procfs.
    EXPECT_EQ(Snapshot().size(), 3u);
    // The setting outlives the test. The checks above do not end the test when they fail, so this
    // line is still reached.
    pm::sys::SetProcReadAhead(false);
}

TEST_F(ProcessSnapshotTest, UnknownProcessesAndActionsAreRefused) {
    FakeProcess p;
    p.pid = 4000001;  // no such process on any Linux system
    proc_.Add(p);
    Snapshot();
    USHORT prty = 0;
    EXPECT_EQ(DosGetPrty(PRTYS_PROCESS, &prty, 4000002), ERROR_INVALID_PROCID);
    // The process is known here, so the refusal is about the scope asked for and not about the id.
    EXPECT_EQ(DosGetPrty(PRTYS_THREAD, &prty, 4000001), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, 4000002), ERROR_INVALID_PROCID);
    // This id is in the fake list, and the kill must still answer as for an unknown process.
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, 4000001), ERROR_INVALID_PROCID);
    EXPECT_EQ(DosKillProcess(DKP_PROCESSTREE, 4000001), ERROR_INVALID_PARAMETER);
}

TEST_F(ProcessSnapshotTest, FailureIsInjectable) {
    FakeProcess p;
    p.pid = 5;
    proc_.Add(p);
    // The fault hits one call: the next one fails and leaves nothing that parses, the one after it
    // succeeds with the same buffer.
    pmtest::InjectFault(pmtest::Fault::ProcStatus);
    std::vector<unsigned char> buffer(procstat::kInitialBufferSize);
    EXPECT_NE(DosQProcStatus(buffer.data(), static_cast<ULONG>(buffer.size())), NO_ERROR);
    EXPECT_FALSE(ParseSnapshot(buffer.data(), buffer.size()).has_value());
    EXPECT_EQ(DosQProcStatus(buffer.data(), static_cast<ULONG>(buffer.size())), NO_ERROR);
    pmtest::ClearFaults();
}

}  // namespace
