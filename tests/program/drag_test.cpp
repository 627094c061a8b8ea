// Dragging a record's icon in the main window's container, run through the
// program's own notification handlers with the drag answered by the
// testing responder: the replies per source and target, the moved icon,
// and the drags that end without a move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/container.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/main_window.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "support/program_fixture.h"
#include "tasklist/task_list.h"

namespace {

constexpr LONG kClientX = 100;  // the client's lower-left corner on the desktop
constexpr LONG kClientY = 100;

int g_ticks;

// The container's owner hands the container's notifications to the
// program's window procedure and counts timer ticks.
MRESULT DragOwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) return MainControl(hwnd, msg, mp1, mp2);
    if (msg == WM_TIMER) ++g_ticks;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Step {
    pmtest::DragStep::Kind kind;
    POINTL pt;  // desktop
};

class DragTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        WinDestroyWindow(hwndClient);  // a visible client on the desktop instead
        g_ticks = 0;
        WinRegisterClass(habMain, "DragOwner", DragOwnerProc, 0, 0);
        hwndClient = WinCreateWindow(HWND_DESKTOP, "DragOwner", "", WS_VISIBLE, kClientX, kClientY, 300, 200, 0,
                                     HWND_TOP, 1, nullptr, nullptr);
        hwndContainer = WinCreateWindow(hwndClient, WC_CONTAINER, "", WS_VISIBLE | CCS_AUTOPOSITION | CCS_READONLY, 0,
                                        0, 300, 200, hwndClient, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
        ASSERT_NE(hwndContainer, 0u);
        first_ = InsertRecord("eins", 11);
        second_ = InsertRecord("zwei", 12);
    }

    // The middle of a record's icon, in desktop coordinates.
    POINTL IconCentre(TaskRecord* record) { return OnIcon(record, false); }
    // A point near the icon's upper right corner: a way of 30 pels right
    // and 10 down from it leaves the record.
    POINTL IconCorner(TaskRecord* record) { return OnIcon(record, true); }
    POINTL OnIcon(TaskRecord* record, bool corner) {
        pm::internal::CnrRecordLayout l;
        auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
        EXPECT_TRUE(cnr->RecordLayout(&record->core, &l));
        const RECTL r = cnr->WorkspaceToWindow(l.icon);
        POINTL pt =
            corner ? POINTL{r.xRight - 3, r.yTop - 3} : POINTL{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
        WinMapWindowPoints(hwndContainer, HWND_DESKTOP, &pt, 1);
        return pt;
    }
    // Empty space of the container, in desktop coordinates.
    static POINTL EmptySpace() { return {kClientX + 250, kClientY + 20}; }

    // Plays `steps` as the user, one per turn of the drag loop, and keeps
    // what each turn saw.
    void Play(std::vector<Step> steps) {
        calls_.clear();
        pmtest::SetDragResponder([this, steps](const pmtest::DragCall& call) {
            calls_.push_back(call);
            if (call.turn < static_cast<int>(steps.size())) {
                return pmtest::DragStep{steps[call.turn].kind, steps[call.turn].pt};
            }
            return pmtest::DragStep{pmtest::DragStep::Cancel, {}};
        });
    }

    // Button 2 held on a record and moved: the container's drag request.
    void BeginDragAt(POINTL desktop) {
        POINTL pt = desktop;
        WinMapWindowPoints(HWND_DESKTOP, hwndContainer, &pt, 1);
        pm::internal::CnrBeginDrag(hwndContainer, pt);
    }

    static bool Called(const std::vector<std::string>& log, const std::string& service) {
        for (const std::string& call : log) {
            if (call.rfind(service + " ", 0) == 0) return true;
        }
        return false;
    }

    TaskRecord* first_ = nullptr;
    TaskRecord* second_ = nullptr;
    std::vector<pmtest::DragCall> calls_;
};

// A record dropped 30 pels right of and 10 below where its drag began moves
// its icon by (+30, -10) and is laid out there; the drag's handles and
// information are given back afterwards.
TEST_F(DragTest, DropOnEmptySpaceMovesTheIconByThePointersWay) {
    const POINTL start = IconCorner(second_);
    const POINTL icon = second_->core.ptlIcon;
    const POINTL end{start.x + 30, start.y - 10};
    std::string type, rmf;
    DRAGITEM item{};
    pmtest::SetDragResponder([&](const pmtest::DragCall& call) {
        calls_.push_back(call);
        if (call.turn == 0) {
            item = *DrgQueryDragitemPtr(call.info, 0);
            char buf[64];
            DrgQueryStrName(item.hstrType, sizeof buf, buf);
            type = buf;
            DrgQueryStrName(item.hstrRMF, sizeof buf, buf);
            rmf = buf;
            return pmtest::DragStep{pmtest::DragStep::Move, end};
        }
        return pmtest::DragStep{pmtest::DragStep::Drop, end};
    });
    pmtest::StartRecording();
    BeginDragAt(start);
    const auto messages = pmtest::StopRecording();

    EXPECT_EQ(DragRecord, second_);
    EXPECT_EQ(DragStart.x, start.x);
    EXPECT_EQ(DragStart.y, start.y);
    EXPECT_EQ(type, "<DRT_TASKWART>");
    EXPECT_EQ(rmf, "<DRM_OBJECT,DRT_TASKWART>");
    EXPECT_EQ(item.hwndItem, hwndContainer);
    EXPECT_EQ(item.fsSupportedOps, DO_MOVEABLE);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].lastReply, DOR_DROP) << "empty space takes the record";
    EXPECT_EQ(second_->core.ptlIcon.x, icon.x + 30);
    EXPECT_EQ(second_->core.ptlIcon.y, icon.y - 10);
    EXPECT_EQ(first_->core.ptlIcon.x, 4) << "the other icon stays in its place";
    pm::internal::CnrRecordLayout l;
    ASSERT_TRUE(pm::internal::ContainerFromWindow(hwndContainer)->RecordLayout(&second_->core, &l));
    EXPECT_EQ(l.icon.xLeft, icon.x + 30) << "the container lays the icon out where it was dropped";
    EXPECT_EQ(l.icon.yBottom, icon.y - 10);
    int drops = 0;
    for (const auto& m : messages) {
        if (m.hwnd == hwndClient && m.msg == WM_CONTROL && SHORT2FROMMP(m.mp1) == CN_DROP) ++drops;
    }
    EXPECT_EQ(drops, 1);
    char buf[8];
    EXPECT_EQ(DrgQueryStrName(item.hstrType, sizeof buf, buf), 0u) << "the type handle is released after the drag";
    EXPECT_EQ(DrgQueryStrName(item.hstrRMF, sizeof buf, buf), 0u);
}

// The window is closed while the user still holds the button over the list:
// the drag ends without a drop at once instead of waiting for a release
// that may never come, and the loop meets WM_QUIT next.
TEST_F(DragTest, ACloseDuringTheDragCancelsItAndTheProgramEnds) {
    const POINTL start = IconCorner(second_);
    const POINTL icon = second_->core.ptlIcon;
    constexpr int kGiveUp = 200;  // turns a user would never wait
    int turns = 0;
    pmtest::SetDragResponder([&](const pmtest::DragCall& call) {
        turns = call.turn + 1;
        if (call.turn == 0) return pmtest::DragStep{pmtest::DragStep::Move, EmptySpace()};
        if (call.turn == 1) WinPostMsg(hwndClient, WM_CLOSE, MPVOID, MPVOID);  // the frame hands it on so
        if (call.turn >= kGiveUp) return pmtest::DragStep{pmtest::DragStep::Drop, EmptySpace()};
        return pmtest::DragStep{pmtest::DragStep::Wait, {}};
    });
    BeginDragAt(start);
    EXPECT_LT(turns, kGiveUp) << "the drag went on after the window was closed";
    EXPECT_EQ(second_->core.ptlIcon.x, icon.x) << "no drop";
    EXPECT_EQ(second_->core.ptlIcon.y, icon.y);
    QMSG qmsg{};
    EXPECT_FALSE(WinGetMsg(habMain, &qmsg, 0, 0, 0)) << "WM_QUIT is waiting";
}

// The replies: a record never takes a drop, empty space takes a move, and
// a drag from any other window is refused everywhere.
TEST_F(DragTest, RepliesDependOnSourceAndTarget) {
    const struct {
        const char* what;
        bool fromContainer;
        bool overRecord;
        ULONG reply;
    } cases[] = {
        {"own drag over a record", true, true, DOR_NODROP},
        {"own drag over empty space", true, false, DOR_DROP | (ULONG{DO_MOVE} << 16)},
        {"foreign drag over a record", false, true, DOR_NEVERDROP},
        {"foreign drag over empty space", false, false, DOR_NEVERDROP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PDRAGINFO info = DrgAllocDraginfo(1);
        ASSERT_NE(info, nullptr);
        info->hwndSource = c.fromContainer ? hwndContainer : hwndClient;
        CNRDRAGINFO over{info, c.overRecord ? &second_->core : nullptr};
        const MRESULT reply = WinSendMsg(hwndClient, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_DRAGOVER), &over);
        EXPECT_EQ(LONGFROMMR(reply), c.reply);
        DrgFreeDraginfo(info);
    }
}

// What the platform's drag shows as the pointer moves: the program's reply
// at each place, for its own drag and for one from its client window.
TEST_F(DragTest, ThePlatformAsksTheProgramAtEachPlace) {
    for (HWND source : {hwndContainer, hwndClient}) {
        SCOPED_TRACE(source == hwndContainer ? "own drag" : "foreign drag");
        PDRAGINFO info = DrgAllocDraginfo(1);
        DRAGITEM item{};
        DrgSetDragitem(info, &item, sizeof item, 0);
        Play({{pmtest::DragStep::Move, IconCentre(second_)},
              {pmtest::DragStep::Move, EmptySpace()},
              {pmtest::DragStep::Move, {kClientX - 50, kClientY}},
              {pmtest::DragStep::Drop, {kClientX - 50, kClientY}}});
        EXPECT_EQ(DrgDrag(source, info, nullptr, 0, VK_ENDDRAG, nullptr), 0u) << "a drop outside does nothing";
        ASSERT_EQ(calls_.size(), 4u);
        const bool own = source == hwndContainer;
        EXPECT_EQ(calls_[1].lastReply, own ? DOR_NODROP : DOR_NEVERDROP) << "over a record";
        EXPECT_EQ(calls_[1].hwndOver, hwndContainer);
        EXPECT_EQ(calls_[2].lastReply, own ? DOR_DROP : DOR_NEVERDROP) << "over empty space";
        EXPECT_EQ(calls_[3].lastReply, DOR_NEVERDROP) << "outside our windows";
        EXPECT_EQ(calls_[3].hwndOver, 0u);
        DrgFreeDraginfo(info);
    }
}

// Drags that end without a move: a drop on another record, a cancel, a
// drag begun on empty space, no drag information, and a record that a
// refresh removed during the drag.
TEST_F(DragTest, DragsThatMoveNothing) {
    enum class Ending { OnRecord, Cancelled, FromEmptySpace, NoDraginfo, RecordRemoved };
    const struct {
        const char* what;
        Ending ending;
    } cases[] = {
        {"dropped on another record", Ending::OnRecord},           {"cancelled", Ending::Cancelled},
        {"begun on empty space", Ending::FromEmptySpace},          {"DrgAllocDraginfo failed", Ending::NoDraginfo},
        {"record removed during the drag", Ending::RecordRemoved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const POINTL start = c.ending == Ending::FromEmptySpace ? EmptySpace() : IconCentre(first_);
        const POINTL target = c.ending == Ending::OnRecord ? IconCentre(second_) : EmptySpace();
        const POINTL icon = first_->core.ptlIcon;
        if (c.ending == Ending::NoDraginfo) pmtest::InjectFault(pmtest::Fault::AllocDraginfo);
        calls_.clear();
        bool removed = false;
        pmtest::SetDragResponder([&](const pmtest::DragCall& call) {
            calls_.push_back(call);
            if (call.turn == 0) return pmtest::DragStep{pmtest::DragStep::Move, target};
            if (c.ending == Ending::RecordRemoved && !removed) {
                removed = true;
                ClearSeenMarks();
                second_->fSeen = 1;
                SweepUnseenRecords();  // what a refresh does with an ended task
                return pmtest::DragStep{pmtest::DragStep::Wait, {}};
            }
            if (c.ending == Ending::Cancelled) return pmtest::DragStep{pmtest::DragStep::Cancel, {}};
            return pmtest::DragStep{pmtest::DragStep::Drop, target};
        });
        pmtest::StartRecording();
        const std::size_t callsBefore = pmtest::CallLog().size();
        BeginDragAt(start);
        const auto messages = pmtest::StopRecording();
        const auto log = pmtest::CallLog();
        const std::vector<std::string> newCalls(log.begin() + static_cast<std::ptrdiff_t>(callsBefore), log.end());
        int drops = 0, leaves = 0;
        for (const auto& m : messages) {
            if (m.hwnd != hwndClient || m.msg != WM_CONTROL) continue;
            drops += SHORT2FROMMP(m.mp1) == CN_DROP;
            leaves += SHORT2FROMMP(m.mp1) == CN_DRAGLEAVE;
        }
        switch (c.ending) {
        case Ending::OnRecord:
            EXPECT_EQ(calls_.back().lastReply, DOR_NODROP);
            EXPECT_EQ(drops, 0) << "a refused drop reaches nobody";
            EXPECT_EQ(leaves, 1);
            break;
        case Ending::Cancelled:
            EXPECT_EQ(drops, 0);
            EXPECT_EQ(leaves, 1);
            break;
        case Ending::FromEmptySpace:
        case Ending::NoDraginfo:
            EXPECT_TRUE(calls_.empty()) << "no drag ran";
            EXPECT_FALSE(Called(newCalls, "DrgDrag"));
            break;
        case Ending::RecordRemoved:
            EXPECT_EQ(DragRecord, nullptr);
            EXPECT_EQ(drops, 1) << "the drop is delivered and ignored";
            EXPECT_EQ(Records(), std::vector<TaskRecord*>{second_});
            break;
        }
        if (c.ending == Ending::FromEmptySpace) {
            EXPECT_EQ(DragRecord, nullptr);
        }
        if (c.ending != Ending::RecordRemoved) {
            EXPECT_EQ(first_->core.ptlIcon.x, icon.x);
            EXPECT_EQ(first_->core.ptlIcon.y, icon.y);
        }
        pmtest::ClearFaults();
    }
}

// The loop of the drag keeps the thread's messages and timers going.
TEST_F(DragTest, TimersTickDuringTheDrag) {
    pmtest::UseManualClock(true);
    WinStartTimer(habMain, hwndClient, 7, 1000);
    int ticksSeen = -1;
    pmtest::SetDragResponder([&](const pmtest::DragCall& call) {
        if (call.turn == 0) {
            pmtest::AdvanceClock(1000);
            return pmtest::DragStep{pmtest::DragStep::Wait, {}};
        }
        ticksSeen = g_ticks;
        return pmtest::DragStep{pmtest::DragStep::Cancel, {}};
    });
    BeginDragAt(IconCentre(first_));
    EXPECT_EQ(ticksSeen, 1);
}

}  // namespace
