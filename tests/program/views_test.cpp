// Views, their menu check marks and attributes; the sort orders.
#include <gtest/gtest.h>

#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "support/program_fixture.h"
#include "tasklist/task_list.h"
#include "view/views.h"

namespace {

// Drives the view, flowed and sort functions and compares the places where a view shows: the
// container's window attributes, the menu's check marks and the Settings record. SetUp loads the
// menus first, since the marks live in hwndBackgroundMenu, and answers message boxes with OK so
// that a refused view waits for no user. The sort tests insert records and read the resulting
// order back through Names() or Pids().
class ViewTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        LoadMenus();
        pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    }
    bool Checked(USHORT item) {
        // TRUE makes the query look into submenus as well.
        return LONGFROMMR(WinSendMsg(hwndBackgroundMenu, MM_QUERYITEMATTR, MPFROM2SHORT(item, TRUE),
                                     MPFROMSHORT(MIA_CHECKED))) != 0;
    }
    // The checked items among 11..15, as a string such as "11 15".
    std::string CheckedViewItems() {
        std::string out;
        for (USHORT item = IDM_VIEW_ICON; item <= IDM_VIEW_FLOWED; ++item) {
            if (Checked(item)) out += (out.empty() ? "" : " ") + std::to_string(item);
        }
        return out;
    }
    ULONG ContainerAttributes() {
        CNRINFO info{};
        WinSendMsg(hwndContainer, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
        return info.flWindowAttr;
    }
};

TEST_F(ViewTest, EachCodeSetsAttributesMarksAndStoredView) {
    constexpr ULONG kFlowedToggle = 16;  // in the steps below: the flowed item, not a view
    // Codes run from left to right. In {4, 16, 1}, view 4 gives 0x00050004, the toggle adds 0x10,
    // and view 1 replaces the 4 but keeps the 0x10: 0x00050011, with items 12 and 15 checked.
    const struct {
        std::vector<ULONG> codes;
        ULONG attributes;
        const char* checked;
        ULONG ulView;
        ULONG fFlowed;
    } cases[] = {
        {{4}, 0x00050004, "11", 4, 0},
        {{1}, 0x00050001, "12", 1, 0},
        {{2}, 0x00050002, "13", 2, 0},
        {{8}, 0x00058008, "14", 8, 0},
        {{8, 16}, 0x00058018, "14 15", 8, 1},
        {{4, 16, 1}, 0x00050011, "12 15", 1, 1},
        {{4, 16, 16}, 0x00050004, "11", 4, 0},
        {{8, 16, 2}, 0x00050012, "13 15", 2, 1},
        // An unknown stored code checks nothing and keeps the attributes.
        {{3}, 0, "", 3, 0},
        {{4, 3}, 0x00050004, "11", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.codes));
        // The cases share one container and one menu. Without this reset, {3}, which expects no
        // attributes and no mark, would see what the case before it left.
        ShownView = 0;
        Settings = SettingsRecord{};
        for (USHORT item = IDM_VIEW_ICON; item <= IDM_VIEW_FLOWED; ++item) {
            // The first half is the mask of attributes to change, the second their new value, so
            // this clears the check mark alone.
            WinSendMsg(hwndBackgroundMenu, MM_SETITEMATTR, MPFROM2SHORT(item, TRUE), MPFROM2SHORT(MIA_CHECKED, 0));
        }
        CNRINFO none{};
        none.cb = sizeof none;
        WinSendMsg(hwndContainer, CM_SETCNRINFO, MPFROMP(&none), MPFROMLONG(CMA_FLWINDOWATTR));
        for (ULONG code : c.codes) {
            if (code == kFlowedToggle) {
                ToggleFlowedView();
            } else {
                SetView(code);
            }
        }
        EXPECT_EQ(ContainerAttributes(), c.attributes);
        EXPECT_EQ(CheckedViewItems(), c.checked);
        // The code is stored even when it is unknown: after {4, 3} this reads 3 while the
        // container still has view 4.
        EXPECT_EQ(Settings.ulView, c.ulView);
        EXPECT_EQ(Settings.fFlowed, c.fFlowed);
    }
}

// The arrangement is the setting alone: the menu's mark only shows it, so
// a mark not (yet) in step with a stored "flowed" changes nothing.
TEST_F(ViewTest, FlowedIsTheSettingTheMarkOnlyShowsIt) {
    Settings.fFlowed = 1;  // as a stored record brings it, before any mark is set
    SetView(kViewIcon);
    EXPECT_TRUE(FlowedOn());
    EXPECT_EQ(ContainerAttributes(), 0x00050014u);

    ToggleFlowedView();
    EXPECT_FALSE(FlowedOn());
    EXPECT_EQ(Settings.fFlowed, 0u);
    EXPECT_EQ(CheckedViewItems(), "11");
    EXPECT_EQ(ContainerAttributes(), 0x00050004u);

    SetFlowedView(true);
    EXPECT_EQ(Settings.fFlowed, 1u);
    EXPECT_EQ(CheckedViewItems(), "11 15");
    EXPECT_EQ(ContainerAttributes(), 0x00050014u);
}

TEST_F(ViewTest, AcceptedViewReachesTheContainer) {
    EXPECT_NE(SetView(8), 0u);
    EXPECT_EQ(ContainerAttributes(), 0x00058008u);
}

TEST_F(ViewTest, RefusedViewWarnsButKeepsMarksAndStoredCode) {
    SetView(4);
    pmtest::InjectFault(pmtest::Fault::SetCnrInfo);
    EXPECT_EQ(SetView(8), 0u);
    auto boxes = pmtest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Kann Ansicht nicht Ändern!");
    // Only the container stays with view 4; the mark on item 14 and the stored 8 stand although
    // SetView returned 0.
    EXPECT_EQ(CheckedViewItems(), "14");
    EXPECT_EQ(Settings.ulView, 8u);
    EXPECT_EQ(ContainerAttributes(), 0x00050004u);
}

TEST_F(ViewTest, SortsByNameBytewisePidAndPriority) {
    InsertRecord("Zeta", 30)->ulPriority = 0x0200;
    InsertRecord("alpha", 5)->ulPriority = 0x031F;
    InsertRecord("Ärger", 70000)->ulPriority = 0x0100;
    InsertRecord("abcd", 12)->ulPriority = 0x0205;
    InsertRecord("abc", 7)->ulPriority = 0x0201;

    SetSortOrder(kSortByName);
    // Bytes decide, not letters: 'Z' (0x5A) comes before 'a' (0x61), and the first UTF-8 byte of
    // "Ä" lies above 0x7F and must count as unsigned to come last.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Zeta", "abc", "abcd", "alpha", "Ärger"}));
    SetSortOrder(kSortByPid);
    EXPECT_EQ(Pids(), (std::vector<ULONG>{5, 7, 12, 30, 70000}));
    SetSortOrder(kSortByPriority);
    // The whole value counts, ascending: 0x0100, 0x0200, 0x0201, 0x0205, 0x031F.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ärger", "Zeta", "abc", "abcd", "alpha"}));
}

TEST_F(ViewTest, SortIsOnceOnlyNewRecordsGoToTheEnd) {
    InsertRecord("b", 20);
    InsertRecord("a", 10);
    SetSortOrder(kSortByPid);
    // One refresh: clear the marks, merge what is running, sweep what was not merged. 20 and 10
    // are found again and keep their sorted places; 5 is new and goes last despite the smallest
    // pid.
    ClearSeenMarks();
    for (ULONG pid : {20u, 10u, 5u}) MergeProcessRecord("/x", "/x", 0, pid, 1);
    SweepUnseenRecords();
    EXPECT_EQ(Pids(), (std::vector<ULONG>{10, 20, 5}));
}

}  // namespace
