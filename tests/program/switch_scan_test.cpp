// The scan of a window-list block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/program_fixture.h"
#include "tasklist/switch_scan.h"
#include "tasklist/task_list.h"

namespace {

// Builds window-list blocks in memory, runs ScanSwitchList over them and checks the records that
// come out. Block() fills a zeroed buffer owned by the fixture, a test may then alter entries in
// place, and the scan gets the block together with a count that need not match it.
class SwitchScanTest : public ProgramTest {
protected:
    // A block of the size the refresh uses; entry i has window 0x100 + i.
    SWBLOCK* Block(const std::vector<const char*>& titles, std::vector<ULONG> pids = {}) {
        // The returned pointer leads into this buffer, so a second Block() call in one test
        // replaces the earlier block. The zeros also end each title, as strncpy stops one byte
        // short of the field.
        storage_.assign(kSwitchBlockSize, 0);
        auto* block = reinterpret_cast<SWBLOCK*>(storage_.data());
        block->cswentry = static_cast<ULONG>(titles.size());
        for (std::size_t i = 0; i < titles.size() && i < 99; ++i) {
            SWENTRY& e = block->aswentry[i];
            e.hswitch = static_cast<HSWITCH>(1000 + i);
            e.swctl.hwnd = static_cast<HWND>(0x100 + i);
            e.swctl.idProcess = i < pids.size() ? pids[i] : static_cast<PID>(10 + i);
            std::strncpy(e.swctl.szSwtitle, titles[i], sizeof e.swctl.szSwtitle - 1);
        }
        return block;
    }
    std::vector<BYTE> storage_;
};

TEST_F(SwitchScanTest, SkipsTheFirstEntryAndKeepsBlockOrder) {
    SWBLOCK* block = Block({"Desktop", "Editor", "Shell", "Mail"});
    for (ULONG count : {0u, 1u}) {
        ScanSwitchList(block, count);
        EXPECT_TRUE(Records().empty()) << count;
    }
    ScanSwitchList(block, 4);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Editor", "Shell", "Mail"}));
    TaskRecord* first = Records()[0];
    EXPECT_STREQ(first->szModule, "Editor");
    EXPECT_EQ(first->hwndTask, 0x101u);
    EXPECT_EQ(first->hswitch, 1001u);
}

TEST_F(SwitchScanTest, KeepsWholeProcessIdsAndMergesSameWindowOnce) {
    SWBLOCK* block = Block({"Desktop", "One", "Two"}, {0, 70000, 70001});
    block->aswentry[2].swctl.hwnd = block->aswentry[1].swctl.hwnd;  // same window twice
    ScanSwitchList(block, 3);
    // Entry 1 makes the record; entry 2 has the same window and only replaces its name, so pid
    // 70001 never arrives. Cut to 16 bits, 70000 would read 4464.
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0]->ulPid, 70000u);
    EXPECT_STREQ(Records()[0]->szName, "Two");
}

TEST_F(SwitchScanTest, NeverReadsPastTheBlock) {
    std::vector<const char*> titles(99, "Window");
    SWBLOCK* block = Block(titles);
    for (std::size_t i = 0; i < 99; ++i) block->aswentry[i].swctl.hwnd = static_cast<HWND>(0x100 + i);
    ScanSwitchList(block, 5000);
    // 99 entries less the skipped first one: the count of 5000 was limited to the block.
    EXPECT_EQ(Records().size(), 98u);
}

}  // namespace
