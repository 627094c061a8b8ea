// What a change costs the container: a refresh that inserts and removes k
// records lays out once, measures k texts and tells the driver once,
// however many records the container holds; and it asks the driver to
// repaint only the area whose contents moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/container.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "support/null_driver.h"

namespace {

using pm::internal::CnrRecordLayout;
using pm::internal::Container;
using pm::internal::ContainerFromWindow;
using pmtest::Work;

struct Rec {
    RECORDCORE core;
    char name[32];
    ULONG pid;
};
constexpr ULONG kExtra = sizeof(Rec) - sizeof(RECORDCORE);

// Remembers what the container asked of the driver.
class WatchingDriver : public testsupport::NullDriver {
public:
    int changed = 0;
    int invalidatedAll = 0;
    std::vector<RECTL> invalidated;  // window coordinates
    void WindowChanged(HWND, ULONG) override { ++changed; }
    void Invalidate(HWND, const RECTL* r) override {
        if (r == nullptr) {
            ++invalidatedAll;
        } else {
            invalidated.push_back(*r);
        }
    }
    void Clear() {
        changed = invalidatedAll = 0;
        invalidated.clear();
    }
};

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

class ContainerCostTest : public ::testing::Test {
protected:
    void SetUp() override {
        pmtest::Reset();
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        WinRegisterClass(hab_, "CostOwner", OwnerProc, 0, 0);
        owner_ = WinCreateWindow(HWND_DESKTOP, "CostOwner", "", 0, 0, 0, 640, 480, 0, HWND_TOP, 1, nullptr, nullptr);
    }
    void TearDown() override {
        pm::SetDisplayDriver(nullptr);
        pmtest::Reset();
    }

    void MakeContainer(ULONG attr, ULONG n) {
        cnr_ = WinCreateWindow(owner_, WC_CONTAINER, "", WS_VISIBLE | CCS_AUTOPOSITION | CCS_VERIFYPOINTERS, 0, 0, 400,
                               300, owner_, HWND_TOP, 2, nullptr, nullptr);
        ASSERT_NE(cnr_, 0u);
        c_ = ContainerFromWindow(cnr_);
        AddColumns();
        CNRINFO info{};
        info.cb = sizeof info;
        info.flWindowAttr = attr;
        WinSendMsg(cnr_, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
        for (ULONG i = 0; i < n; ++i) Append();
        c_->ContentRect();
    }

    void AddColumns() {
        auto* first = static_cast<FIELDINFO*>(WinSendMsg(cnr_, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(2), MPVOID));
        first->flData = CFA_STRING;
        first->pTitleData = const_cast<char*>("Name");
        first->offStruct = offsetof(Rec, name);
        FIELDINFO* second = first->pNextFieldInfo;
        second->flData = CFA_ULONG;
        second->pTitleData = const_cast<char*>("PID");
        second->offStruct = offsetof(Rec, pid);
        FIELDINFOINSERT fi{};
        fi.cb = sizeof fi;
        fi.pFieldInfoOrder = CMA_AS_PTR<FIELDINFO>(CMA_END);
        fi.cFieldInfoInsert = 2;
        WinSendMsg(cnr_, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&fi));
    }

    // Appends a record the way the program's merge does: allocate, fill,
    // insert at the end, invalidate it.
    Rec* Append() {
        auto* r = static_cast<Rec*>(WinSendMsg(cnr_, CM_ALLOCRECORD, MPFROMLONG(kExtra), MPFROMLONG(1)));
        r->pid = next_++;
        std::snprintf(r->name, sizeof r->name, "task%lu", static_cast<unsigned long>(r->pid));
        r->core.pszIcon = r->core.pszName = r->core.pszText = r->name;
        RECORDINSERT ri{};
        ri.cb = sizeof ri;
        ri.pRecordOrder = CMA_AS_PTR<RECORDCORE>(CMA_END);
        ri.cRecordsInsert = 1;
        WinSendMsg(cnr_, CM_INSERTRECORD, MPFROMP(r), MPFROMP(&ri));
        Invalidate(r);
        return r;
    }
    void Invalidate(Rec* r) {
        PRECORDCORE one[] = {&r->core};
        WinSendMsg(cnr_, CM_INVALIDATERECORD, MPFROMP(one), MPFROM2SHORT(1, CMA_NOREPOSITION));
    }
    void Remove(PRECORDCORE r) {
        PRECORDCORE one[] = {r};
        WinSendMsg(cnr_, CM_REMOVERECORD, MPFROMP(one), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
    }
    RECTL WindowBounds(const RECORDCORE* r) {
        CnrRecordLayout l;
        EXPECT_TRUE(c_->RecordLayout(r, &l));
        return c_->WorkspaceToWindow(l.bounds);
    }

    struct Cost {
        ULONG layouts, measures, arrangements;
        bool operator==(const Cost&) const = default;
    };
    // A refresh that appends k records and removes k others (every
    // tenth from the front), then what the driver's update asks.
    Cost Refresh(ULONG k) {
        pmtest::ResetWorkCounts();
        for (ULONG i = 0; i < k; ++i) Append();
        std::vector<PRECORDCORE> gone;
        PRECORDCORE r = c_->FirstRecord();
        for (ULONG i = 0; r != nullptr && gone.size() < k; ++i, r = c_->NextRecord(r)) {
            if (i % 10 == 0) gone.push_back(r);
        }
        for (PRECORDCORE g : gone) Remove(g);
        c_->ContentRect();
        c_->RecordAt({5, 5});
        return {pmtest::WorkCount(Work::CnrLayout), pmtest::WorkCount(Work::CnrMeasure),
                pmtest::WorkCount(Work::CnrArrangeAll)};
    }

    HAB hab_ = 0;
    HMQ hmq_ = 0;
    HWND owner_ = 0;
    HWND cnr_ = 0;
    Container* c_ = nullptr;
    ULONG next_ = 1;
};

struct ViewCase {
    const char* name;
    ULONG attr;
    ULONG measuresPerRecord;  // texts a new record shows
};
const ViewCase kViews[] = {
    {"icon", CV_ICON, 1},
    {"name", CV_NAME, 1},
    {"text", CV_TEXT, 1},
    {"name flowed", CV_NAME | CV_FLOW, 1},
    {"text flowed", CV_TEXT | CV_FLOW, 1},
    {"detail", CV_DETAIL | CA_DETAILSVIEWTITLES, 2},
};

TEST_F(ContainerCostTest, ARefreshCostsWhatChangedNotWhatTheContainerHolds) {
    constexpr ULONG k = 20;
    for (const ViewCase& v : kViews) {
        SCOPED_TRACE(v.name);
        std::vector<Cost> costs;
        for (ULONG n : {200u, 2000u}) {
            if (cnr_) WinDestroyWindow(cnr_);
            MakeContainer(v.attr, n);
            costs.push_back(Refresh(k));
        }
        EXPECT_EQ(costs[0], costs[1]) << "the cost of a refresh grew with the records held";
        EXPECT_EQ(costs[0].layouts, 1u);
        // The new records' texts, and in the detail view the two headings.
        const ULONG headings = (v.attr & CV_DETAIL) ? 2 : 0;
        EXPECT_EQ(costs[0].measures, k * v.measuresPerRecord + headings);
        // Removals re-flow the icons once, not once per record.
        EXPECT_EQ(costs[0].arrangements, 1u);
    }
}

TEST_F(ContainerCostTest, AppendedIconsFollowTheLastOneWithoutArrangingAll) {
    MakeContainer(CV_ICON, 50);
    pmtest::ResetWorkCounts();
    std::vector<Rec*> added;
    for (int i = 0; i < 30; ++i) added.push_back(Append());
    EXPECT_EQ(pmtest::WorkCount(Work::CnrArrangeAll), 0u);
    // Where arranging everything anew would put them.
    std::vector<POINTL> appended;
    for (Rec* r : added) appended.push_back(r->core.ptlIcon);
    WinSendMsg(cnr_, CM_ARRANGE, nullptr, nullptr);
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(appended[i].x, added[i]->core.ptlIcon.x) << i;
        EXPECT_EQ(appended[i].y, added[i]->core.ptlIcon.y) << i;
    }
}

TEST_F(ContainerCostTest, TheDriverIsToldOncePerRefreshAndRepaintsOnlyWhatMoved) {
    WatchingDriver driver;
    pm::SetDisplayDriver(&driver);
    MakeContainer(CV_NAME, 100);  // rows from the top; 300 pels show the first rows

    // Appending below the visible rows and removing nothing: the driver
    // hears once, and nothing visible moved.
    driver.Clear();
    for (int i = 0; i < 50; ++i) Append();
    EXPECT_EQ(driver.changed, 1);
    c_->ContentRect();
    EXPECT_EQ(driver.invalidatedAll, 0);
    EXPECT_TRUE(driver.invalidated.empty());

    // An invalidated record: its own row, nothing else.
    PRECORDCORE second = c_->NextRecord(c_->FirstRecord());
    driver.Clear();
    std::snprintf(reinterpret_cast<Rec*>(second)->name, sizeof(Rec::name), "renamed");
    Invalidate(reinterpret_cast<Rec*>(second));
    c_->ContentRect();
    ASSERT_EQ(driver.invalidated.size(), 1u);
    EXPECT_EQ(driver.invalidatedAll, 0);
    RECTL row = WindowBounds(second);
    EXPECT_EQ(driver.invalidated[0].yTop, row.yTop);
    EXPECT_EQ(driver.invalidated[0].yBottom, row.yBottom);

    // Removing the second record moves the rows below it up: the area from
    // its row down to the window's bottom, not the first row.
    RECTL first = WindowBounds(c_->FirstRecord());
    driver.Clear();
    Remove(second);
    c_->ContentRect();
    ASSERT_EQ(driver.invalidated.size(), 1u);
    EXPECT_EQ(driver.invalidatedAll, 0);
    EXPECT_EQ(driver.invalidated[0].yTop, row.yTop);
    EXPECT_LE(driver.invalidated[0].yTop, first.yBottom);
    EXPECT_EQ(driver.invalidated[0].yBottom, 0);
}

TEST_F(ContainerCostTest, EmphasisRepaintsTheRecordsItChanged) {
    WatchingDriver driver;
    pm::SetDisplayDriver(&driver);
    MakeContainer(CV_TEXT, 10);
    PRECORDCORE third = c_->NextRecord(c_->NextRecord(c_->FirstRecord()));
    driver.Clear();
    WinSendMsg(cnr_, CM_SETRECORDEMPHASIS, MPFROMP(third), MPFROM2SHORT(TRUE, CRA_SELECTED));
    EXPECT_EQ(driver.invalidatedAll, 0);
    ASSERT_EQ(driver.invalidated.size(), 1u);
    RECTL row = WindowBounds(third);
    EXPECT_EQ(driver.invalidated[0].yTop, row.yTop);
    EXPECT_EQ(driver.invalidated[0].yBottom, row.yBottom);
}

// Numbers that changed in a refresh are drawn again at once, each record
// in its own row, without a new layout: k changed records, k rows. A number
// too wide for its column lays the columns out again instead.
TEST_F(ContainerCostTest, ChangedValuesRepaintTheirRowsWithoutALayout) {
    WatchingDriver driver;
    pm::SetDisplayDriver(&driver);
    MakeContainer(CV_DETAIL | CA_DETAILSVIEWTITLES, 2000);
    std::vector<Rec*> changed;
    for (PRECORDCORE r = c_->FirstRecord(); r != nullptr && changed.size() < 5; r = c_->NextRecord(r)) {
        changed.push_back(reinterpret_cast<Rec*>(r));
    }
    for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(k);
        driver.Clear();
        pmtest::ResetWorkCounts();
        for (std::size_t i = 0; i < k; ++i) {
            changed[i]->pid += 1000;  // no wider than the widest number: still fits
            Invalidate(changed[i]);
        }
        c_->ContentRect();
        EXPECT_EQ(pmtest::WorkCount(Work::CnrRecordRepaint), k);
        EXPECT_EQ(pmtest::WorkCount(Work::CnrLayout), 0u);
        EXPECT_EQ(driver.invalidatedAll, 0);
        ASSERT_EQ(driver.invalidated.size(), k);
        for (std::size_t i = 0; i < k; ++i) {
            const RECTL row = WindowBounds(&changed[i]->core);
            EXPECT_EQ(driver.invalidated[i].yTop, row.yTop);
            EXPECT_EQ(driver.invalidated[i].yBottom, row.yBottom);
        }
    }

    // Wider than every number before: the column grows, in one layout.
    const ULONG columnWidth = static_cast<ULONG>(c_->DetailColumns()[1].cx);
    pmtest::ResetWorkCounts();
    changed[0]->pid = 4000000000u;
    Invalidate(changed[0]);
    c_->ContentRect();
    EXPECT_EQ(pmtest::WorkCount(Work::CnrLayout), 1u);
    EXPECT_GT(static_cast<ULONG>(c_->DetailColumns()[1].cx), columnWidth);
}

}  // namespace
