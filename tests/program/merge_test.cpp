// Merges and the sweep that keep the container equal to the task list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/shared/globals.h"
#include "support/program_fixture.h"
#include "tasklist/bounded_copy.h"
#include "tasklist/task_list.h"

namespace {

using MergeTest = ProgramTest;

const char* g_program = "";

TEST_F(MergeTest, SameTasksAgainInsertNothingAndRemoveNothing) {
    ClearSeenMarks();
    MergeProcessRecord("/bin/init", "/bin/init", 0x200, 1, 1);
    MergeProcessRecord("/bin/sh", "/bin/sh", 0x200, 2, 1);
    SweepUnseenRecords();
    const auto before = Records();

    ClearSeenMarks();
    MergeProcessRecord("/bin/init", "/bin/init", 0x201, 1, 3);
    MergeProcessRecord("/bin/sh", "/bin/sh", 0x200, 2, 1);
    SweepUnseenRecords();
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(before[0]->ulThreads, 3u);
    EXPECT_EQ(before[0]->ulPriority, 0x201u);
    for (TaskRecord* r : Records()) EXPECT_EQ(r->fSeen, 1u);
}

TEST_F(MergeTest, ProcessNameIsTheTextAfterTheLastSeparator) {
    const struct {
        const char* module;
        const char* name;
    } cases[] = {
        {"C:\\OS2\\CMD.EXE", "CMD.EXE"},
        {"/usr/lib/firefox/firefox", "firefox"},
        {"Unbekannt", "Unbekannt"},
        {"C:\\TOOLS\\", ""},
        {"mixed/dir\\prog", "prog"},
        {"[kthreadd]", "[kthreadd]"},
        {"[kworker/0:1-events]", "[kworker/0:1-events]"},
    };
    ClearSeenMarks();
    ULONG pid = 100;
    for (const auto& c : cases) {
        MergeProcessRecord(c.module, c.module, 0, pid++, 1);
    }
    auto records = Records();
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_STREQ(records[i]->szName, cases[i].name);
        EXPECT_STREQ(records[i]->szModule, cases[i].module);
    }
}

TEST_F(MergeTest, ARecordStandsForOneProcessNotForItsId) {
    ClearSeenMarks();
    MergeProcessRecord("/bin/a", "/bin/a", 0x200, 6, 1, 500);
    MergeProcessRecord("/bin/old", "/bin/old", 0x200, 7, 1, 1000);
    MergeProcessRecord("/bin/b", "/bin/b", 0x200, 8, 1, 600);
    SweepUnseenRecords();
    TaskRecord* old = Records().at(1);

    // Same id and start time: the same process, which takes the new counts.
    ClearSeenMarks();
    MergeProcessRecord("/bin/a", "/bin/a", 0x200, 6, 1, 500);
    MergeProcessRecord("/bin/old", "/bin/old", 0x31F, 7, 9, 1000);
    MergeProcessRecord("/bin/b", "/bin/b", 0x200, 8, 1, 600);
    SweepUnseenRecords();
    EXPECT_EQ(Records().at(1), old);
    EXPECT_EQ(old->ulThreads, 9u);
    EXPECT_EQ(old->ulPriority, 0x31Fu);

    // The id handed out again: a new record at the end, the old one swept.
    ClearSeenMarks();
    MergeProcessRecord("/bin/a", "/bin/a", 0x200, 6, 1, 500);
    MergeProcessRecord("/bin/new", "/bin/new", 0x205, 7, 2, 2000);
    MergeProcessRecord("/bin/b", "/bin/b", 0x200, 8, 1, 600);
    SweepUnseenRecords();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "new"}));
    TaskRecord* fresh = Records().at(2);
    EXPECT_EQ(fresh->ulPid, 7u);
    EXPECT_EQ(fresh->ullStartTime, 2000u);
    EXPECT_STREQ(fresh->szModule, "/bin/new");
}

// The same process (id and start time) now running another program: its
// record takes the new name and module, in its place, and is drawn again;
// a record whose program is unchanged is not.
TEST_F(MergeTest, AProcessThatExecsTakesTheNewProgramInItsPlace) {
    auto refresh = [] {
        ClearSeenMarks();
        MergeProcessRecord("/bin/a", "/bin/a", 0x200, 6, 1, 500);
        MergeProcessRecord(g_program, g_program, 0x200, 7, 1, 1000);
        MergeProcessRecord("/bin/b", "/bin/b", 0x200, 8, 1, 600);
        SweepUnseenRecords();
    };
    g_program = "/usr/bin/dash";
    refresh();
    const auto before = Records();
    ASSERT_EQ(Names(), (std::vector<std::string>{"a", "dash", "b"}));

    const struct {
        const char* program;
        const char* name;
        bool redrawn;
    } cases[] = {
        {"/usr/bin/dash", "dash", false},
        {"/opt/intruder", "intruder", true},
        {"/usr/local/bin/intruder", "intruder", true},  // the same name in another folder
        {"/usr/bin/dash", "dash", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        g_program = c.program;
        pmtest::StartRecording();
        refresh();
        // No record is inserted: every redraw request is for the changed one.
        int redraws = 0;
        for (const auto& m : pmtest::StopRecording()) {
            redraws += m.msg == CM_INVALIDATERECORD ? 1 : 0;
        }
        EXPECT_EQ(Records(), before) << "the same records in the same order";
        EXPECT_STREQ(before[1]->szName, c.name);
        EXPECT_STREQ(before[1]->szModule, c.program);
        EXPECT_EQ(redraws, c.redrawn ? 1 : 0);
    }
}

TEST_F(MergeTest, SwitchMergeFollowsTitlesAndZeroesCounts) {
    ClearSeenMarks();
    MergeSwitchRecord("Editor", "Editor", 11, 500, 0x100);
    MergeSwitchRecord("Shell", "Shell", 12, 501, 0x101);
    ClearSeenMarks();
    MergeSwitchRecord("Editor - file.txt", "Editor - file.txt", 11, 500, 0x100);
    MergeSwitchRecord("Shell", "Shell", 12, 501, 0x101);
    SweepUnseenRecords();
    auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0]->szName, "Editor - file.txt");
    EXPECT_STREQ(records[0]->szModule, "Editor - file.txt");
    for (TaskRecord* r : records) {
        EXPECT_EQ(r->ulPriority, 0u);
        EXPECT_EQ(r->ulThreads, 0u);
    }
    EXPECT_EQ(records[1]->hswitch, 12u);
    EXPECT_EQ(records[1]->ulPid, 501u);
}

TEST_F(MergeTest, DuplicateKeysAreAllUpdatedAndNothingIsAdded) {
    TaskRecord* a = InsertRecord("a", 42);
    TaskRecord* b = InsertRecord("b", 42);
    ClearSeenMarks();
    MergeProcessRecord("/bin/x", "/bin/x", 0x205, 42, 6);
    SweepUnseenRecords();
    EXPECT_EQ(Records(), (std::vector<TaskRecord*>{a, b}));
    EXPECT_EQ(a->ulThreads, 6u);
    EXPECT_EQ(b->ulThreads, 6u);
}

TEST_F(MergeTest, WindowListRecordsGiveWayToTheProcessOfTheirPid) {
    // A window's record carries no start time, so it names no process: the
    // process gets a record of its own and the window's record is swept.
    InsertRecord("Editor", 300, 0x200);
    ClearSeenMarks();
    MergeProcessRecord("/usr/bin/editor", "/usr/bin/editor", 0x210, 300, 4, 4711);
    SweepUnseenRecords();
    EXPECT_EQ(Names(), std::vector<std::string>{"editor"});
    EXPECT_EQ(Records().at(0)->ulThreads, 4u);
}

TEST_F(MergeTest, SweepRemovesOnlyUnseenRecords) {
    ClearSeenMarks();
    SweepUnseenRecords();  // empty container: nothing to do
    EXPECT_TRUE(Records().empty());

    for (ULONG pid : {1u, 2u, 3u, 4u, 5u}) InsertRecord("p", pid);
    ClearSeenMarks();
    MergeProcessRecord("/p", "/p", 0, 2, 1);
    MergeProcessRecord("/p", "/p", 0, 5, 1);
    MergeProcessRecord("/p", "/p", 0, 9, 1);  // new: appended, survives the sweep
    SweepUnseenRecords();
    EXPECT_EQ(Pids(), (std::vector<ULONG>{2, 5, 9}));

    ClearSeenMarks();
    SweepUnseenRecords();
    EXPECT_TRUE(Records().empty());
}

TEST_F(MergeTest, LongTextsAreCutAtACharacterBoundary) {
    std::string path = "/";
    while (path.size() < 3000) path += "ä";  // two bytes each
    ClearSeenMarks();
    MergeProcessRecord(path.c_str(), path.c_str(), 0, 1, 1);
    TaskRecord* r = Records().at(0);
    const std::string name = r->szName;
    const std::string module = r->szModule;
    EXPECT_EQ(name.size(), 254u);
    // 2048 bytes would end inside a two-byte character.
    EXPECT_EQ(module.size(), 2047u);
    EXPECT_EQ(module, path.substr(0, 2047));
}

TEST_F(MergeTest, RemovedRecordsAreDroppedFromTheProgramsReferences) {
    TaskRecord* r = InsertRecord("gone", 77);
    CurrentRecord = MenuRecord = PopupRecord = DragRecord = r;
    ClearSeenMarks();
    SweepUnseenRecords();
    EXPECT_EQ(CurrentRecord, nullptr);
    EXPECT_EQ(MenuRecord, nullptr);
    EXPECT_EQ(PopupRecord, nullptr);
    EXPECT_EQ(DragRecord, nullptr);
}

TEST_F(MergeTest, AllocationFailureSkipsOnlyTheInsert) {
    // Process list: the listed task is updated and kept, the new one waits.
    ClearSeenMarks();
    MergeProcessRecord("/a", "/a", 0x200, 1, 1, 10);
    pmtest::InjectFault(pmtest::Fault::AllocRecord, -1);
    ClearSeenMarks();
    MergeProcessRecord("/a", "/a", 0x210, 1, 5, 10);
    MergeProcessRecord("/b", "/b", 0, 2, 1, 20);
    SweepUnseenRecords();
    pmtest::ClearFaults();
    ASSERT_EQ(Pids(), std::vector<ULONG>{1});
    EXPECT_EQ(Records()[0]->ulThreads, 5u);
    EXPECT_EQ(Records()[0]->ulPriority, 0x210u);

    // Window list: the listed window keeps its record and takes its new title.
    RemoveAllTaskRecords();
    ClearSeenMarks();
    MergeSwitchRecord("Editor", "Editor", 11, 500, 0x100);
    pmtest::InjectFault(pmtest::Fault::AllocRecord, -1);
    ClearSeenMarks();
    MergeSwitchRecord("Editor - neu.txt", "Editor - neu.txt", 11, 500, 0x100);
    MergeSwitchRecord("Shell", "Shell", 12, 501, 0x101);
    SweepUnseenRecords();
    pmtest::ClearFaults();
    EXPECT_EQ(Names(), std::vector<std::string>{"Editor - neu.txt"});
    EXPECT_STREQ(Records()[0]->szModule, "Editor - neu.txt");
}

// A task already listed is updated in its record: only a new task costs a
// record (allocated and inserted), none is allocated to be freed again. The
// same with the refresh's index and without it (a record removed inside a
// refresh drops the index; the merges then walk the records).
TEST_F(MergeTest, OnlyANewTaskAllocatesARecord) {
    for (const bool withIndex : {true, false}) {
        SCOPED_TRACE(withIndex ? "with index" : "walking the records");
        RemoveAllTaskRecords();
        auto refresh = [this, withIndex](bool withNew) {
            ClearSeenMarks();
            if (!withIndex) RemoveTaskRecord(InsertRecord("gone", 99));
            MergeProcessRecord("/bin/a", "/bin/a", 0x200, 1, 1, 10);
            MergeProcessRecord("/bin/b", "/bin/b", 0x200, 2, 2, 20);
            if (withNew) MergeProcessRecord("/bin/c", "/bin/c", 0x200, 3, 1, 30);
            MergeSwitchRecord("Editor", "Editor", 11, 500, 0x100);
            SweepUnseenRecords();
        };
        auto count = [](const std::vector<pmtest::RecordedMsg>& got, ULONG msg) {
            return std::count_if(got.begin(), got.end(), [msg](const pmtest::RecordedMsg& m) { return m.msg == msg; });
        };
        refresh(false);
        const auto before = Records();
        ASSERT_EQ(before.size(), 3u);

        pmtest::StartRecording();
        refresh(false);
        auto got = pmtest::StopRecording();
        EXPECT_EQ(count(got, CM_ALLOCRECORD), withIndex ? 0 : 1) << "only the record inserted to be removed";
        EXPECT_EQ(count(got, CM_FREERECORD), 0);
        EXPECT_EQ(Records(), before);

        pmtest::StartRecording();
        refresh(true);
        got = pmtest::StopRecording();
        EXPECT_EQ(count(got, CM_ALLOCRECORD), withIndex ? 1 : 2);
        EXPECT_EQ(count(got, CM_FREERECORD), 0);
        EXPECT_EQ(Pids(), (std::vector<ULONG>{1, 2, 500, 3}));
        EXPECT_STREQ(Records().back()->szName, "c");
        EXPECT_EQ(Records().back()->fSeen, 1u);
    }
}

// A listed record is compared with the task's texts without copying them:
// the comparison must agree with what a copy would leave in the field,
// also where the text is cut (at a character boundary).
TEST_F(MergeTest, ComparingWithoutACopyAgreesWithTheCopy) {
    const struct {
        const char* text;
        std::size_t capacity;
    } cases[] = {
        {"", 4},
        {"abc", 4},
        {"abcd", 4},
        {"abcdef", 4},
        {"ab\xC3\xA4", 4},
        {"a\xC3\xA4x", 4},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5},
        {"x", 1},
    };
    const char* fields[] = {"", "a", "ab", "abc", "abcd", "ab\xC3", "a\xC3\xA4", "\xE2\x82\xAC", "x"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.capacity));
        char copied[8] = {};
        CopyBounded(copied, c.capacity, c.text);
        EXPECT_TRUE(EqualsBounded(copied, c.capacity, c.text));
        for (const char* f : fields) {
            if (std::strlen(f) >= c.capacity) continue;
            char field[8] = {};
            std::memcpy(field, f, std::strlen(f));
            EXPECT_EQ(EqualsBounded(field, c.capacity, c.text), std::string(field) == copied) << "field " << f;
        }
    }
    // A long program path listed again is the same: no redraw.
    std::string path = "/";
    while (path.size() < 3000) path += "\xC3\xA4";
    ClearSeenMarks();
    MergeProcessRecord(path.c_str(), path.c_str(), 0, 1, 1);
    SweepUnseenRecords();
    pmtest::StartRecording();
    ClearSeenMarks();
    MergeProcessRecord(path.c_str(), path.c_str(), 0, 1, 1);
    SweepUnseenRecords();
    for (const auto& m : pmtest::StopRecording()) EXPECT_NE(m.msg, ULONG{CM_INVALIDATERECORD});
}

}  // namespace
