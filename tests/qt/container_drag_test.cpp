// Drags through the Qt driver: a button-2 or button-1 press that moves on a
// record starts the program's drag, the driver's loop follows the pointer
// and drops at the release; a button-2 click without movement still asks
// for the popup menu.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "platform/qt/container_peer.h"
#include "qt_fixture.h"
#include "shell/shared/globals.h"
#include "shell/main_window.h"

namespace {

using qttest::DriverTest;
using qttest::Notifications;

// The container's owner: the program's own drag handlers, everything else
// recorded.
MRESULT DragOwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) {
        const USHORT code = SHORT2FROMMP(mp1);
        if (code == CN_INITDRAG || code == CN_DRAGOVER || code == CN_DROP) {
            Notifications().push_back({code, nullptr});
            return MainControl(hwnd, msg, mp1, mp2);
        }
    }
    return qttest::RecordingProc(hwnd, msg, mp1, mp2);
}

class ContainerDragTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ResetProgramState();
        ASSERT_TRUE(WinRegisterClass(hab_, "DragOwner", DragOwnerProc, 0, 0));
        frame_ = Frame(&client_);
        WinSetWindowPos(frame_, 0, 40, 40, 320, 220, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        owner_ = WinCreateWindow(HWND_OBJECT, "DragOwner", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 5, nullptr, nullptr);
        cnr_ = WinCreateWindow(client_, WC_CONTAINER, "", WS_VISIBLE | CCS_AUTOPOSITION | CCS_READONLY, 0, 0, 320, 220,
                               owner_, HWND_TOP, 2, nullptr, nullptr);
        ASSERT_NE(cnr_, 0u);
        hwndContainer = cnr_;
        peer_ = dynamic_cast<pmqt::ContainerPeer*>(pmqt::PeerWidget(cnr_));
        ASSERT_NE(peer_, nullptr);
        for (char* name : {names_[0], names_[1]}) {
            auto* rec = static_cast<RECORDCORE*>(WinSendMsg(cnr_, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMLONG(1)));
            rec->pszIcon = rec->pszName = rec->pszText = name;
            rec->hptrIcon = WinLoadPointer(HWND_DESKTOP, 0, 3);
            RECORDINSERT ri{sizeof(RECORDINSERT), CMA_AS_PTR(CMA_END), nullptr, TRUE, CMA_TOP, 1};
            WinSendMsg(cnr_, CM_INSERTRECORD, MPFROMP(rec), MPFROMP(&ri));
            records_.push_back(rec);
        }
        Pump();
    }
    void TearDown() override {
        ResetProgramState();
        DriverTest::TearDown();
    }

    // The middle of a record's icon in the viewport.
    QPoint OnIcon(const RECORDCORE* rec) const {
        pm::driver::CnrRecordLayout rl;
        const auto cnr = pm::driver::ContainerView::Of(cnr_);
        EXPECT_TRUE(cnr.RecordLayout(rec, &rl));
        return peer_->ToViewport(cnr.WorkspaceToWindow(rl.icon)).center();
    }
    QPoint Empty() const { return QPoint(peer_->viewport()->width() - 20, peer_->viewport()->height() - 20); }

    void Move(const QPoint& to, Qt::MouseButtons held) {
        QWidget* vp = peer_->viewport();
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, held, {});
        QApplication::sendEvent(vp, &move);
    }

    static int Count(USHORT code) {
        int n = 0;
        for (const auto& note : Notifications()) n += note.code == code ? 1 : 0;
        return n;
    }

    HWND frame_ = 0, client_ = 0, owner_ = 0, cnr_ = 0;
    pmqt::ContainerPeer* peer_ = nullptr;
    char names_[2][8] = {"alpha", "beta"};
    std::vector<RECORDCORE*> records_;
};

// Either button, held on a record and moved, drags it: the driver's loop
// follows the pointer and the release on empty space moves the icon by
// the pointer's way.
TEST_F(ContainerDragTest, ADragWithEitherButtonMovesTheIcon) {
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        SCOPED_TRACE(button == Qt::RightButton ? "button 2" : "button 1");
        Notifications().clear();
        RECORDCORE* rec = records_[1];
        const QPoint from = OnIcon(rec);
        // Empty space: the icon dropped by the first drag keeps its place
        // in the lower right corner.
        const QPoint to = Empty() - (button == Qt::LeftButton ? QPoint(100, 0) : QPoint());
        const POINTL icon = rec->ptlIcon;
        QTest::mousePress(peer_->viewport(), button, {}, from);
        // The user inside the drag's loop: a move over empty space, then the release.
        bool released = false;
        QTimer::singleShot(0, peer_, [&] {
            Move(to, button);
            QMouseEvent up(QEvent::MouseButtonRelease, to, peer_->viewport()->mapToGlobal(to), button, {}, {});
            QApplication::sendEvent(peer_->viewport(), &up);
            released = true;
        });
        {
            testsupport::Watchdog watchdog("the drag ending at the release", 60);
            Move(from + QPoint(QApplication::startDragDistance() + 2, 0), button);
        }
        EXPECT_TRUE(released) << "the drag ran no loop";
        EXPECT_EQ(Count(CN_INITDRAG), 1);
        EXPECT_GE(Count(CN_DRAGOVER), 1);
        EXPECT_EQ(Count(CN_DROP), 1);
        EXPECT_EQ(rec->ptlIcon.x, icon.x + (to.x() - from.x()));
        EXPECT_EQ(rec->ptlIcon.y, icon.y - (to.y() - from.y()));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the drag pointer is given back";
        Pump();
    }
}

// A button-2 click without movement asks for the popup menu and drags
// nothing; a button-1 click only selects.
TEST_F(ContainerDragTest, ClicksDoNotDrag) {
    Notifications().clear();
    QTest::mouseClick(peer_->viewport(), Qt::RightButton, {}, OnIcon(records_[0]));
    QTest::mouseClick(peer_->viewport(), Qt::LeftButton, {}, OnIcon(records_[1]));
    Pump();
    EXPECT_EQ(Count(CN_CONTEXTMENU), 1);
    EXPECT_EQ(Count(CN_INITDRAG), 0);
    EXPECT_TRUE(records_[1]->flRecordAttr & CRA_SELECTED);
}

// Escape ends the drag without a drop.
TEST_F(ContainerDragTest, EscapeCancels) {
    Notifications().clear();
    RECORDCORE* rec = records_[0];
    const QPoint from = OnIcon(rec);
    const POINTL icon = rec->ptlIcon;
    QTest::mousePress(peer_->viewport(), Qt::RightButton, {}, from);
    QTimer::singleShot(0, peer_, [&] {
        Move(Empty(), Qt::RightButton);
        QTest::keyClick(peer_, Qt::Key_Escape);
    });
    {
        testsupport::Watchdog watchdog("the drag ending at Escape", 60);
        Move(from + QPoint(QApplication::startDragDistance() + 2, 0), Qt::RightButton);
    }
    QTest::mouseRelease(peer_->viewport(), Qt::RightButton, {}, Empty());
    Pump();
    EXPECT_EQ(Count(CN_INITDRAG), 1);
    EXPECT_EQ(Count(CN_DROP), 0);
    EXPECT_EQ(Count(CN_CONTEXTMENU), 0) << "the release after a cancelled drag is no click";
    EXPECT_EQ(rec->ptlIcon.x, icon.x);
    EXPECT_EQ(rec->ptlIcon.y, icon.y);
}

}  // namespace
