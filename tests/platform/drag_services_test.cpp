// The drag services without a display: counted string handles and the
// drag information's bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "pm/pm.h"
#include "pm/pmtest.h"

namespace {

// Exercises the string handle and drag information calls directly, with no window or message
// queue. String handles follow a count: each add of a text needs its own delete before the handle
// dies. Drag information is allocated for a fixed number of items, filled and read by zero-based
// index, and freed by the caller. pmtest::Reset runs on both sides of each test, so handles and
// injected faults do not carry over.
class DragServices : public ::testing::Test {
protected:
    void SetUp() override { pmtest::Reset(); }
    void TearDown() override { pmtest::Reset(); }
};

TEST_F(DragServices, StringHandlesAreCountedAndCopiedWhole) {
    const HSTR a = DrgAddStrHandle("<DRT_TASKWART>");
    EXPECT_NE(a, 0u);
    EXPECT_EQ(DrgAddStrHandle("<DRT_TASKWART>"), a) << "the same text, the same handle";
    const HSTR b = DrgAddStrHandle("Priorität");
    EXPECT_NE(b, a);
    EXPECT_EQ(DrgAddStrHandle(nullptr), 0u);

    char buf[16];
    // The result counts the 14 bytes of text without the terminating null.
    EXPECT_EQ(DrgQueryStrName(a, sizeof buf, buf), 14u);
    EXPECT_STREQ(buf, "<DRT_TASKWART>");
    // Room for 8 bytes would cut the two-byte "ä" in half: the copy stops before it.
    char small[9];
    EXPECT_EQ(DrgQueryStrName(b, sizeof small, small), 7u);
    EXPECT_STREQ(small, "Priorit");

    EXPECT_TRUE(DrgDeleteStrHandle(a));
    EXPECT_EQ(DrgQueryStrName(a, sizeof buf, buf), 14u) << "still added once";
    EXPECT_TRUE(DrgDeleteStrHandle(a));
    EXPECT_EQ(DrgQueryStrName(a, sizeof buf, buf), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(DrgDeleteStrHandle(a)) << "no longer a handle";
}

TEST_F(DragServices, DragInformationKeepsToItsItems) {
    EXPECT_EQ(DrgAllocDraginfo(0), nullptr);
    pmtest::InjectFault(pmtest::Fault::AllocDraginfo);
    // The injected fault is used up by this call; the allocation after it succeeds.
    EXPECT_EQ(DrgAllocDraginfo(1), nullptr);

    PDRAGINFO info = DrgAllocDraginfo(2);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->cditem, 2);
    EXPECT_EQ(info->cbDragitem, sizeof(DRAGITEM));
    DRAGITEM item{};
    item.ulItemID = 7;
    EXPECT_TRUE(DrgSetDragitem(info, &item, sizeof item, 1));
    EXPECT_EQ(DrgQueryDragitemPtr(info, 1)->ulItemID, 7u);
    // Setting item 1 leaves item 0 as allocated, filled with zeros.
    EXPECT_EQ(DrgQueryDragitemPtr(info, 0)->ulItemID, 0u);
    EXPECT_FALSE(DrgSetDragitem(info, &item, sizeof item, 2)) << "past the last item";
    EXPECT_FALSE(DrgSetDragitem(info, &item, sizeof item - 1, 0)) << "wrong size";
    EXPECT_EQ(DrgQueryDragitemPtr(info, 2), nullptr);

    DRAGINFO foreign{};
    EXPECT_FALSE(DrgSetDragitem(&foreign, &item, sizeof item, 0)) << "not from DrgAllocDraginfo";
    EXPECT_EQ(DrgDrag(0, info, nullptr, 0, VK_ENDDRAG, nullptr), 0u) << "no source window";
    // The refused drag did not take the information over, so it is still the caller's to free.
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_FALSE(DrgFreeDraginfo(&foreign));
}

}  // namespace
