// The walk over a process snapshot: order, orphans, rings, bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pm/procstat.h"
#include "support/program_fixture.h"
#include "support/snapshot_builder.h"
#include "tasklist/process_walk.h"
#include "tasklist/task_list.h"

namespace {

// Module handle n is the program "/opt/progN"; priorities are 0x0200 | pid.
APIRET FakeModuleName(HMODULE hmod, ULONG cb, PSZ buf) {
    std::snprintf(buf, cb, "/opt/prog%u", static_cast<unsigned>(hmod));
    return NO_ERROR;
}
APIRET16 FakePriority(USHORT, PUSHORT prty, PID pid) {
    *prty = static_cast<USHORT>(0x0200 | (pid & 0xFF));
    return NO_ERROR;
}

class WalkTest : public ProgramTest {
protected:
    // Walks the snapshot and returns the container's pids.
    std::vector<ULONG> Walk(const std::vector<BYTE>& snapshot) {
        WalkProcessTree(snapshot.data(), static_cast<ULONG>(snapshot.size()), queries_);
        return Pids();
    }
    ProcessQueries queries_{FakeModuleName, FakePriority};
};

struct OrderCase {
    const char* what;
    std::vector<std::pair<ULONG, ULONG>> procs;  // (pid, parent) in buffer order
    std::vector<ULONG> expected;
};

TEST_F(WalkTest, MergesParentsBeforeChildrenThenUnreachedProcesses) {
    const OrderCase cases[] = {
        {"roots in buffer order, each followed by its subtree",
         {{1, 0}, {5, 0}, {2, 1}, {6, 5}, {3, 2}, {4, 1}},
         {1, 2, 3, 4, 5, 6}},
        {"orphan merged at its place, then its descendants", {{1, 0}, {7, 99}, {8, 7}, {2, 1}}, {1, 2, 7, 8}},
        {"child earlier than its orphaned parent comes first", {{1, 0}, {8, 7}, {7, 99}}, {1, 8, 7}},
        {"two processes naming each other are listed once each", {{1, 0}, {10, 11}, {11, 10}}, {1, 10, 11}},
        {"a process that is its own parent is listed once", {{1, 0}, {12, 12}}, {1, 12}},
        {"ids above 65535 keep all their bits", {{70000, 0}, {70001, 70000}, {4464, 0}}, {70000, 70001, 4464}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAllTaskRecords();
        SnapshotBuilder builder;
        for (auto [pid, parent] : c.procs) {
            builder.Process(pid, parent);
        }
        auto snapshot = builder.Build();
        EXPECT_EQ(Walk(snapshot), c.expected);
    }
}

TEST_F(WalkTest, EmptySnapshotMergesNothing) {
    auto snapshot = SnapshotBuilder().Build();
    EXPECT_TRUE(Walk(snapshot).empty());
}

TEST_F(WalkTest, FillsNameModulePriorityAndThreads) {
    auto snapshot = SnapshotBuilder().Process(1, 0, 3, 4).Process(2, 1, 0, 0).Build();
    Walk(snapshot);
    auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0]->szName, "prog3");
    EXPECT_STREQ(records[0]->szModule, "/opt/prog3");
    EXPECT_EQ(records[0]->ulPriority, 0x0201u);
    EXPECT_EQ(records[0]->ulThreads, 4u);
    // No module: the name and module read "Unbekannt"; 0 threads means the
    // next record starts right at the thread-record address.
    EXPECT_STREQ(records[1]->szName, "Unbekannt");
    EXPECT_STREQ(records[1]->szModule, "Unbekannt");
    EXPECT_EQ(records[1]->ulThreads, 0u);
}

// A program path longer than the record's module field: the name is the
// end of the whole path, and only the module text is cut.
TEST_F(WalkTest, NameOfAPathLongerThanTheModuleFieldIsItsLastPart) {
    static const std::string longPath = "/" + std::string(3000, 'd') + "/programm";
    queries_.queryModuleName = [](HMODULE, ULONG cb, PSZ buf) -> APIRET {
        if (cb <= longPath.size()) return ERROR_BUFFER_OVERFLOW;  // never cut the path here
        std::memcpy(buf, longPath.c_str(), longPath.size() + 1);
        return NO_ERROR;
    };
    Walk(SnapshotBuilder().Process(1, 0, 1, 1).Build());
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_STREQ(Records()[0]->szName, "programm");
    EXPECT_EQ(std::string(Records()[0]->szModule), longPath.substr(0, sizeof(TaskRecord::szModule) - 1));
}

TEST_F(WalkTest, RestoresRecordTypesAndWalksAgainTheSameWay) {
    auto snapshot = SnapshotBuilder().Process(1, 0).Process(8, 7).Process(7, 99).Process(2, 1, 1, 3).Build();
    const auto first = Walk(snapshot);
    EXPECT_EQ(RecordTypes(snapshot), (std::vector<ULONG>{1, 1, 1, 1, 3}));
    RemoveAllTaskRecords();
    EXPECT_EQ(Walk(snapshot), first);
}

TEST_F(WalkTest, StaysInsideTheBufferWithoutAnEndRecord) {
    auto snapshot = SnapshotBuilder().Process(1, 0).Process(2, 1, 1, 2).WithoutEnd().Build();
    EXPECT_EQ(Walk(snapshot), (std::vector<ULONG>{1, 2}));

    // A thread count that runs past the buffer ends the list there.
    RemoveAllTaskRecords();
    auto broken = SnapshotBuilder().Process(1, 0).Process(2, 1).Build(512);
    const std::uint16_t manyThreads = 60000;
    std::memcpy(broken.data() + 64 + procstat::kOffThreadCount, &manyThreads, sizeof manyThreads);
    EXPECT_EQ(Walk(broken), (std::vector<ULONG>{1}));
}

TEST_F(WalkTest, ProcessWithIdZeroStartsNoNestedWalk) {
    // Without the guard the nested walk from 0 would run a second pass of
    // its own in the middle of the first.
    auto snapshot = SnapshotBuilder().Process(0, 0).Process(1, 0).Process(3, 77).Build();
    EXPECT_EQ(Walk(snapshot), (std::vector<ULONG>{0, 1, 3}));
}

TEST_F(WalkTest, KeepsTheLastPriorityWhenTheQueryFails) {
    queries_.getPriority = [](USHORT, PUSHORT prty, PID pid) -> APIRET16 {
        if (pid == 2) return ERROR_INVALID_PROCID;
        *prty = 0x0305;
        return NO_ERROR;
    };
    auto snapshot = SnapshotBuilder().Process(1, 0).Process(2, 0).Build();
    Walk(snapshot);
    EXPECT_EQ(Records()[1]->ulPriority, 0x0305u);
}

}  // namespace
