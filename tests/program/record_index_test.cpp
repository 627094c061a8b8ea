// The record index of a refresh: every record with a key, in the order
// the records were added, also records added after the first lookup built
// the table for that key.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "shell/shared/record_index.h"
#include "tasklist/task_record.h"

namespace {

std::vector<TaskRecord*> Found(const std::vector<TaskRecord*>* found) {
    return found != nullptr ? *found : std::vector<TaskRecord*>{};
}

TEST(RecordIndexTest, FindsEveryRecordOfAKeyInTheOrderAdded) {
    // Ids that share low bits and windows shared by many records (all 0 in
    // process-list mode).
    constexpr int kRecords = 3000;
    std::vector<std::unique_ptr<TaskRecord>> records;
    std::map<ULONG, std::vector<TaskRecord*>> byPid, byWindow;
    RecordIndex index;
    index.Begin();
    auto add = [&](int i) {
        auto r = std::make_unique<TaskRecord>();
        r->ulPid = static_cast<ULONG>((i % 1000) * 4096);
        r->hwndTask = static_cast<HWND>(i % 3 == 0 ? 0 : i % 17);
        byPid[r->ulPid].push_back(r.get());
        byWindow[r->hwndTask].push_back(r.get());
        index.Add(r.get(), r->ulPid, r->hwndTask);
        records.push_back(std::move(r));
    };
    for (int i = 0; i < kRecords / 2; ++i) add(i);
    // The first lookups build the tables; the records added after them
    // (new tasks appended by the merges) are found as well.
    EXPECT_EQ(Found(index.ByPid(0)), byPid[0]);
    EXPECT_EQ(Found(index.ByWindow(0)), byWindow[0]);
    for (int i = kRecords / 2; i < kRecords; ++i) add(i);

    for (const auto& [pid, expected] : byPid) EXPECT_EQ(Found(index.ByPid(pid)), expected) << "pid " << pid;
    for (const auto& [hwnd, expected] : byWindow) {
        EXPECT_EQ(Found(index.ByWindow(hwnd)), expected) << "window " << hwnd;
    }
    EXPECT_EQ(index.ByPid(4096 * 1000 + 1), nullptr);
    EXPECT_EQ(index.ByWindow(99), nullptr);

    index.End();
    EXPECT_FALSE(index.Active());
    index.Begin();
    EXPECT_EQ(index.ByPid(0), nullptr) << "a new refresh starts empty";
}

}  // namespace
