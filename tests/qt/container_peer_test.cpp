// The container's peer: what it draws from the core's state in each view,
// and the notifications that real mouse and keyboard input produce.
#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <cstring>

#include "platform/qt/container_peer.h"
#include "qt_fixture.h"

namespace {

using pm::driver::CnrRecordLayout;
using pm::driver::ContainerView;
using qttest::DrawnIn;
using qttest::DriverTest;
using qttest::Notifications;

// core comes first so that a RECORDCORE pointer from the container and a TestRecord pointer name
// the same address. The other members lie in the extra bytes that Insert asks for.
struct TestRecord {
    RECORDCORE core;
    // Insert copies at most 15 characters, so a longer name is cut.
    char name[16];
    ULONG pid;
};

// The members are public because the test tables below hold lambdas that receive this fixture by
// reference and use peer_, cnr_ and frame_ directly.
class ContainerPeerTest : public DriverTest {
public:
    // The base class sets up first, since the windows need its client_ and driver state. The icon
    // is loaded before CreateContainer because Insert stores icon_ in each record.
    void SetUp() override {
        DriverTest::SetUp();
        frame_ = Frame(&client_);
        WinSetWindowPos(frame_, 0, 40, 40, 320, 220, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        icon_ = WinLoadPointer(HWND_DESKTOP, 0, 3);
        CreateContainer(client_);
    }

    // The container with three records in the icon view, owned by owner.
    void CreateContainer(HWND owner) {
        // A second call replaces the container, as the popup test does to get another owner. The
        // pointers in records_ belong to the old container, so they go with it.
        if (cnr_ != 0) {
            WinDestroyWindow(cnr_);
            records_.clear();
        }
        // The parent stays client_ whatever the owner is. The owner is the window that hears the
        // notifications, so a test that answers them passes its own window.
        cnr_ = WinCreateWindow(client_, WC_CONTAINER, "", WS_VISIBLE | CCS_AUTOPOSITION | CCS_READONLY, 0, 0, 320, 220,
                               owner, HWND_TOP, 2, nullptr, nullptr);
        // A failed ASSERT leaves only this helper. When SetUp called it, GoogleTest then skips the
        // test body; a test that calls it directly goes on with its next line.
        ASSERT_NE(cnr_, 0u);
        // The size 7 counts the six characters of "8.Helv" and the terminating null.
        WinSetPresParam(cnr_, PP_FONTNAMESIZE, 7, const_cast<char*>("8.Helv"));
        peer_ = dynamic_cast<pmqt::ContainerPeer*>(pmqt::PeerWidget(cnr_));
        ASSERT_NE(peer_, nullptr);
        for (const char* name : {"alpha", "beta", "gamma"}) {
            // records_ grows with each insert, so the three pids are 100, 101 and 102.
            records_.push_back(Insert(name, static_cast<ULONG>(100 + records_.size())));
        }
        SetView(CV_ICON);
    }
    void TearDown() override {
        // The pointers are dropped before the base class tears down the windows that the records
        // belong to.
        records_.clear();
        DriverTest::TearDown();
    }

    // Allocates one record, fills it and appends it. The container owns the memory; the returned
    // pointer is only a handle for the tests.
    TestRecord* Insert(const char* name, ULONG pid) {
        // The first parameter is the number of bytes beyond RECORDCORE, not the full record size,
        // hence the subtraction.
        auto* rec = static_cast<TestRecord*>(
            WinSendMsg(cnr_, CM_ALLOCRECORD, MPFROMLONG(sizeof(TestRecord) - sizeof(RECORDCORE)), MPFROMLONG(1)));
        EXPECT_NE(rec, nullptr);
        std::strncpy(rec->name, name, sizeof(rec->name) - 1);
        rec->pid = pid;
        // The icon, name and text views each read their own pointer. All three aim into the record
        // itself, so the text lives exactly as long as the record.
        rec->core.pszIcon = rec->name;
        rec->core.pszName = rec->name;
        rec->core.pszText = rec->name;
        rec->core.hptrIcon = icon_;
        // CMA_END appends, which keeps records_ in the container's item order. Tests such as the
        // End key case rely on the last index being the last item.
        RECORDINSERT ri{sizeof(RECORDINSERT), CMA_AS_PTR(CMA_END), nullptr, TRUE, CMA_TOP, 1};
        WinSendMsg(cnr_, CM_INSERTRECORD, MPFROMP(rec), MPFROMP(&ri));
        return rec;
    }

    // Adds an icon, a name and a pid column for the detail view. Callers follow it with SetView,
    // because the insert below asks for no redraw of its own.
    void AddColumns() {
        auto* first = static_cast<FIELDINFO*>(WinSendMsg(cnr_, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(3), MPVOID));
        ASSERT_NE(first, nullptr);
        // The allocation returns a linked chain of three structures. f walks it through
        // pNextFieldInfo while first keeps the head, which the insert message needs.
        FIELDINFO* f = first;
        f->flData = CFA_BITMAPORICON | CFA_LEFT | CFA_SEPARATOR | CFA_HORZSEPARATOR;
        f->flTitle = CFA_CENTER;
        f->pTitleData = const_cast<char*>("Icon");
        // offStruct counts from the start of the record. An offset in RECORDCORE serves directly
        // because core sits at offset 0 of TestRecord.
        f->offStruct = offsetof(RECORDCORE, hptrIcon);
        f = f->pNextFieldInfo;
        f->flData = CFA_STRING | CFA_CENTER | CFA_SEPARATOR | CFA_HORZSEPARATOR;
        f->flTitle = CFA_CENTER | CFA_SEPARATOR;
        f->pTitleData = const_cast<char*>("Name");
        f->offStruct = offsetof(TestRecord, name);
        f = f->pNextFieldInfo;
        f->flData = CFA_ULONG | CFA_RIGHT | CFA_HORZSEPARATOR;
        f->flTitle = CFA_CENTER;
        f->pTitleData = const_cast<char*>("PID");
        f->offStruct = offsetof(TestRecord, pid);
        // CMA_FIRST puts the chain in front of existing columns, FALSE suppresses the redraw, and
        // 3 must match the number of structures allocated above.
        FIELDINFOINSERT fii{sizeof(FIELDINFOINSERT), CMA_AS_PTR<FIELDINFO>(CMA_FIRST), FALSE, 3};
        ASSERT_EQ(LONGFROMMR(WinSendMsg(cnr_, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&fii))), 3u);
    }

    // The given attributes replace the former ones and are not merged with them.
    // SetView(CV_DETAIL) after a view with CA_DETAILSVIEWTITLES therefore turns the headings off
    // again.
    void SetView(ULONG attrs) {
        CNRINFO info{};
        info.cb = sizeof(info);
        info.flWindowAttr = attrs | CA_DRAWICON;
        // CMA_FLWINDOWATTR names the one field to take over, so the zeros in the rest of info
        // change nothing.
        ASSERT_NE(WinSendMsg(cnr_, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR)), nullptr);
        // Lets the peer catch up, so that callers can measure and render as soon as SetView
        // returns.
        Pump();
    }

    // Where a record is, in the viewport's Qt coordinates.
    QRect Where(const RECORDCORE* rec, bool textOnly = false) const {
        CnrRecordLayout rl;
        EXPECT_TRUE(ContainerView::Of(cnr_).RecordLayout(rec, &rl));
        // The rectangle goes from workspace to window to viewport coordinates. It follows the
        // core's layout of this moment, even if the peer has not drawn that layout yet; the stale
        // click tests depend on the difference.
        const RECTL& ws = textOnly ? rl.text : rl.bounds;
        return peer_->ToViewport(ContainerView::Of(cnr_).WorkspaceToWindow(ws));
    }
    // grab runs the viewport's painting into a pixmap, so the image shows what a paint would draw
    // now, not a copy of earlier screen content.
    QImage Render() const { return peer_->viewport()->grab().toImage(); }
    // Pixels of exactly this colour count as empty throughout the tests.
    QRgb Background() const { return peer_->palette().base().color().rgb(); }
    // The index is the insertion order and is not checked. A test that frees a record must also
    // take it out of records_, or this returns a dangling pointer.
    RECORDCORE* Rec(int i) const { return &records_[static_cast<std::size_t>(i)]->core; }
    // A viewport point far from every record.
    QPoint Empty() const { return QPoint(peer_->viewport()->width() - 5, peer_->viewport()->height() - 5); }

    HWND frame_ = 0;
    HWND client_ = 0;
    HWND cnr_ = 0;
    HPOINTER icon_ = 0;
    // Borrowed from the window cnr_, so CreateContainer has to look it up again whenever it makes
    // a new container.
    pmqt::ContainerPeer* peer_ = nullptr;
    // Not owned. The order is that of insertion, and index i is what Rec(i) returns.
    std::vector<TestRecord*> records_;
};

// ---- drawing -----------------------------------------------------------------------------------

struct ViewCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    ULONG attrs;
};

class ContainerViews : public ContainerPeerTest, public ::testing::WithParamInterface<ViewCase> {};

// The picture is taken once and the rectangles are asked for afterwards; nothing changes the
// layout in between, so they agree. The corner check covers 10 by 10 pixels ending just short of
// the point 5 pixels in from the right and bottom.
TEST_P(ContainerViews, DrawsEveryRecordWhereTheCoreLaysItOutAndNothingElse) {
    if (GetParam().attrs & CV_DETAIL) {
        // The detail view shows records through columns, so without these there would be nothing
        // to find in the rectangles.
        AddColumns();
    }
    SetView(GetParam().attrs);
    const QImage image = Render();
    for (int i = 0; i < 3; ++i) {
        const QRect r = Where(Rec(i));
        // An empty rectangle would make the check for drawn pixels meaningless, so the test stops
        // here instead.
        ASSERT_FALSE(r.isEmpty());
        EXPECT_TRUE(DrawnIn(image, r, Background())) << "record " << i << " at " << r.x() << "," << r.y();
    }
    // The corner far from the records stays empty.
    EXPECT_FALSE(DrawnIn(image, QRect(Empty() - QPoint(10, 10), QSize(10, 10)), Background()));
}

// Detail occurs with and without headings, and icon, name and text each with and without CV_FLOW.
// The generator at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(Views, ContainerViews,
                         ::testing::Values(ViewCase{"Icon", CV_ICON}, ViewCase{"Name", CV_NAME},
                                           ViewCase{"Text", CV_TEXT}, ViewCase{"Detail", CV_DETAIL},
                                           ViewCase{"DetailTitles", CV_DETAIL | CA_DETAILSVIEWTITLES},
                                           ViewCase{"IconFlowed", CV_ICON | CV_FLOW},
                                           ViewCase{"NameFlowed", CV_NAME | CV_FLOW},
                                           ViewCase{"TextFlowed", CV_TEXT | CV_FLOW}),
                         [](const ::testing::TestParamInfo<ViewCase>& param) { return std::string(param.param.name); });

TEST_F(ContainerPeerTest, DetailViewDrawsHeadingsOnlyWithTitles) {
    AddColumns();
    SetView(CV_DETAIL);
    // Measured without headings, as the baseline for the last check: turning the headings on must
    // not move the first row up.
    const int rowTop = Where(Rec(0)).top();
    SetView(CV_DETAIL | CA_DETAILSVIEWTITLES);
    const LONG heading = ContainerView::Of(cnr_).HeadingHeight();
    ASSERT_GT(heading, 0);
    // The strip spans the full width but only the heading's height, so ink from the rows below
    // cannot satisfy the check.
    EXPECT_TRUE(DrawnIn(Render(), QRect(0, 0, peer_->viewport()->width(), heading), Background()));
    EXPECT_GE(Where(Rec(0)).top(), heading) << "rows start below the headings";
    EXPECT_LE(rowTop, Where(Rec(0)).top());
}

TEST_F(ContainerPeerTest, RemovedRecordIsNeverDrawnAgain) {
    // Taken before the removal, since the core has no layout for a record that is gone. It is the
    // last record, so no other one moves up into its place.
    const QRect gone = Where(Rec(2));
    PRECORDCORE array[] = {Rec(2)};
    // CMA_FREE releases the record's memory, which leaves the last entry of records_ dangling
    // until the pop_back that follows.
    WinSendMsg(cnr_, CM_REMOVERECORD, MPFROMP(array), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
    records_.pop_back();
    Pump();
    EXPECT_FALSE(DrawnIn(Render(), gone, Background()));
    // A picture that is blank altogether would pass the check above; this one rules that out.
    EXPECT_TRUE(DrawnIn(Render(), Where(Rec(0)), Background()));
}

TEST_F(ContainerPeerTest, SelectedRecordIsHighlighted) {
    const QRect text = Where(Rec(1), true);
    const QRgb highlight = peer_->palette().highlight().color().rgb();
    EXPECT_FALSE(DrawnIn(Render(), text, highlight) && !DrawnIn(Render(), text, Background()));
    // The emphasis is set by message instead of a click, so this test depends on the drawing alone
    // and not on mouse handling.
    WinSendMsg(cnr_, CM_SETRECORDEMPHASIS, MPFROMP(Rec(1)), MPFROM2SHORT(TRUE, CRA_SELECTED));
    Pump();
    const QImage image = Render();
    int highlighted = 0;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
            highlighted += image.pixel(x, y) == highlight ? 1 : 0;
        }
    }
    // The glyphs cover part of the highlighted area in another colour, so only a quarter is
    // required. A text rectangle of 40 by 12 pixels, for example, needs more than 120 highlighted
    // ones.
    EXPECT_GT(highlighted, text.width() * text.height() / 4);
}

TEST_F(ContainerPeerTest, SourceEmphasisOnTheContainerOutlinesIt) {
    // A small patch at the left edge, halfway down, away from the records at the top. It is empty
    // until the outline runs through it.
    const QRect edge(0, peer_->viewport()->height() / 2, 4, 4);
    EXPECT_FALSE(DrawnIn(Render(), edge, Background()));
    // With no record given, the emphasis applies to the container itself.
    WinSendMsg(cnr_, CM_SETRECORDEMPHASIS, MPVOID, MPFROM2SHORT(TRUE, CRA_SOURCE));
    Pump();
    EXPECT_TRUE(DrawnIn(Render(), edge, Background()));
    WinSendMsg(cnr_, CM_SETRECORDEMPHASIS, MPVOID, MPFROM2SHORT(FALSE, CRA_SOURCE));
    Pump();
    EXPECT_FALSE(DrawnIn(Render(), edge, Background()));
}

TEST_F(ContainerPeerTest, ScrollBarsAppearWhenTheRecordsDoNotFit) {
    AddColumns();
    SetView(CV_DETAIL | CA_DETAILSVIEWTITLES);
    // Three rows fit, so the bar that appears later is due to the 40 rows added next.
    EXPECT_FALSE(peer_->verticalScrollBar()->isVisible());
    for (int i = 0; i < 40; ++i) {
        records_.push_back(Insert("more", static_cast<ULONG>(200 + i)));
    }
    Pump();
    QScrollBar* bar = peer_->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    // The bar is moved as a user would move it, and the core has to follow through the peer.
    bar->setValue(bar->maximum());
    Pump();
    const QRect last = Where(&records_.back()->core);
    // The whole rectangle must be inside, not just a part: at the bar's maximum the last row may
    // not be cut off.
    EXPECT_TRUE(peer_->viewport()->rect().contains(last)) << last.y() << " in " << peer_->viewport()->height();
    EXPECT_TRUE(DrawnIn(Render(), last, Background()));
}

// Each scroll bar shows only when the records need it, and the records are
// laid out in what the bars leave visible: icons wrap before the vertical
// bar, flowed columns end above the horizontal one, the top row is whole.
struct FitCase {
    const char* name;
    ULONG attrs;
    // The total, including the three records the fixture already made.
    int records;
    bool vertical;  // the bar the records need
    bool horizontal;
};

class ContainerFit : public ContainerPeerTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(ContainerFit, ScrollBarsShowOnlyWhenNeededAndRecordsStayInTheVisiblePart) {
    const FitCase& c = GetParam();
    // The columns are added in every case. Only the detail cases display them, so the others need
    // no special treatment.
    AddColumns();
    // Starts at 3 because the fixture has inserted records 0 to 2; a case with 60 records adds 57,
    // and one with 3 adds none.
    for (int i = 3; i < c.records; ++i) {
        // Odd indexes get the long name and even ones the short, so the layout has to cope with
        // records of different widths.
        records_.push_back(Insert(i % 2 ? "a longer name" : "x", static_cast<ULONG>(100 + i)));
    }
    SetView(c.attrs);
    Pump();
    EXPECT_EQ(peer_->verticalScrollBar()->isVisible(), c.vertical);
    EXPECT_EQ(peer_->horizontalScrollBar()->isVisible(), c.horizontal);
    // The viewport excludes the area of visible scroll bars, so a record lying under a bar counts
    // as outside.
    const QRect visible = peer_->viewport()->rect();
    const QRect first = Where(Rec(0));
    EXPECT_GE(first.top(), 0) << "the top row is clipped";
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const QRect r = Where(&records_[i]->core);
        // A record may run over an edge only in the direction that has a bar. With a horizontal
        // bar the right edge is not checked, and with a vertical one the bottom is not.
        if (!c.horizontal) {
            EXPECT_LE(r.right(), visible.right()) << "record " << i << " runs past the right edge";
        }
        if (!c.vertical) {
            EXPECT_LE(r.bottom(), visible.bottom()) << "record " << i << " lies below the visible part";
        }
    }
    // The wheel scrolls only what does not fit.
    const POINTL before = ContainerView::Of(cnr_).Origin();
    const QPoint at = visible.center();
    // An angle delta of -120 is one notch of a common wheel, turned towards the user, which
    // scrolls down. The pixel delta stays empty, as for a mouse without fine scrolling.
    QWheelEvent wheel(at, peer_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(peer_->viewport(), &wheel);
    Pump();
    const POINTL after = ContainerView::Of(cnr_).Origin();
    // The flowed cases with a horizontal bar take this branch too: the wheel must leave their
    // vertical origin alone.
    if (!c.vertical) {
        EXPECT_EQ(after.y, before.y) << "wheel-scrolled although everything fits";
        EXPECT_GE(Where(Rec(0)).top(), first.top());
    } else {
        // Three records of the start are far above 60, so one notch has to move the origin.
        EXPECT_NE(after.y, before.y);
    }
}

// Three cases fit entirely. With 60 records, the unflowed views grow downwards and need the
// vertical bar, while the flowed ones add columns and need the horizontal bar.
INSTANTIATE_TEST_SUITE_P(Views, ContainerFit,
                         ::testing::Values(FitCase{"IconFits", CV_ICON, 3, false, false},
                                           FitCase{"DetailFits", CV_DETAIL | CA_DETAILSVIEWTITLES, 3, false, false},
                                           FitCase{"TextFits", CV_TEXT, 3, false, false},
                                           FitCase{"IconWrapsBeforeTheBar", CV_ICON, 60, true, false},
                                           FitCase{"NameNeedsRows", CV_NAME, 60, true, false},
                                           FitCase{"DetailNeedsRows", CV_DETAIL | CA_DETAILSVIEWTITLES, 60, true,
                                                   false},
                                           FitCase{"TextFlowedNeedsColumns", CV_TEXT | CV_FLOW, 60, false, true},
                                           FitCase{"NameFlowedNeedsColumns", CV_NAME | CV_FLOW, 60, false, true}),
                         [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

// ---- input ---------------------------------------------------------------------------------------

void SendRightDrag(QWidget* viewport, QPoint from) {
    // Press, move with the button held, release elsewhere. The move is what the tables below
    // expect to turn this into a drag instead of a click.
    QTest::mousePress(viewport, Qt::RightButton, {}, from);
    const QPoint to = from + QPoint(30, 30);
    // A move event has no button of its own, hence NoButton; the button that is held down goes
    // into the mask after it.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::RightButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, to);
}

struct InputCase {
    const char* name;
    // Mouse cases act on the viewport, the child widget that receives the mouse in a scroll area.
    // Keyboard cases use the fixture to reach peer_, which holds the focus.
    std::function<void(ContainerPeerTest&, QWidget* viewport, QPoint onRecord1, QPoint empty)> act;
    USHORT code;
    int record;  // index, -1 for none (null)
};

class ContainerInput : public ContainerPeerTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ContainerInput, ReachesTheOwnerAsNotification) {
    const InputCase& c = GetParam();
    // Record 0 selected and cursored first, as after a click.
    WinSendMsg(cnr_, CM_SETRECORDEMPHASIS, MPFROMP(Rec(0)), MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    Pump();
    // Selecting record 0 may have produced notifications itself; they are dropped so that only
    // those caused by the input count.
    Notifications().clear();
    peer_->setFocus();
    // Both points are worked out before the input runs, so a layout change caused by the input
    // cannot shift the target.
    c.act(*this, peer_->viewport(), Where(Rec(1)).center(), Empty());
    Pump();
    // Others may come too (the record that loses the selection).
    const RECORDCORE* expected = c.record < 0 ? nullptr : Rec(c.record);
    bool found = false;
    for (const auto& n : Notifications()) {
        found = found || (n.code == c.code && n.record == expected);
    }
    EXPECT_TRUE(found) << "no notification " << c.code << " for record " << c.record << " among "
                       << Notifications().size();
}

// The keyboard cases start from record 0, which has the cursor: Enter and the menu keys act on it,
// Right moves to record 1 and End to record 2. Clicks on empty space and F1 are expected to carry
// a null record.
INSTANTIATE_TEST_SUITE_P(
    Input, ContainerInput,
    ::testing::Values(
        InputCase{"ClickSelects",
                  [](auto&, QWidget* vp, QPoint r1, QPoint) { QTest::mouseClick(vp, Qt::LeftButton, {}, r1); },
                  CN_EMPHASIS, 1},
        InputCase{"DoubleClickEnters",
                  [](auto&, QWidget* vp, QPoint r1, QPoint) { QTest::mouseDClick(vp, Qt::LeftButton, {}, r1); },
                  CN_ENTER, 1},
        InputCase{"DoubleClickOnEmptySpaceEntersNothing",
                  [](auto&, QWidget* vp, QPoint, QPoint e) { QTest::mouseDClick(vp, Qt::LeftButton, {}, e); }, CN_ENTER,
                  -1},
        InputCase{"Button2OnRecord",
                  [](auto&, QWidget* vp, QPoint r1, QPoint) { QTest::mouseClick(vp, Qt::RightButton, {}, r1); },
                  CN_CONTEXTMENU, 1},
        InputCase{"Button2OnEmptySpace",
                  [](auto&, QWidget* vp, QPoint, QPoint e) { QTest::mouseClick(vp, Qt::RightButton, {}, e); },
                  CN_CONTEXTMENU, -1},
        InputCase{"Button2DragStartsDrag", [](auto&, QWidget* vp, QPoint r1, QPoint) { SendRightDrag(vp, r1); },
                  CN_INITDRAG, 1},
        InputCase{"ShiftF10",
                  [](auto& fixture, QWidget*, QPoint, QPoint) {
                      QTest::keyClick(fixture.peer_, Qt::Key_F10, Qt::ShiftModifier);
                  },
                  CN_CONTEXTMENU, 0},
        InputCase{"MenuKey",
                  [](auto& fixture, QWidget*, QPoint, QPoint) { QTest::keyClick(fixture.peer_, Qt::Key_Menu); },
                  CN_CONTEXTMENU, 0},
        InputCase{"F1", [](auto& fixture, QWidget*, QPoint, QPoint) { QTest::keyClick(fixture.peer_, Qt::Key_F1); },
                  CN_HELP, -1},
        InputCase{"Enter",
                  [](auto& fixture, QWidget*, QPoint, QPoint) { QTest::keyClick(fixture.peer_, Qt::Key_Return); },
                  CN_ENTER, 0},
        InputCase{"End", [](auto& fixture, QWidget*, QPoint, QPoint) { QTest::keyClick(fixture.peer_, Qt::Key_End); },
                  CN_EMPHASIS, 2},
        InputCase{"RightArrow",
                  [](auto& fixture, QWidget*, QPoint, QPoint) { QTest::keyClick(fixture.peer_, Qt::Key_Right); },
                  CN_EMPHASIS, 1}),
    [](const ::testing::TestParamInfo<InputCase>& param) { return std::string(param.param.name); });

// Real input reaches the container's window procedure as the platform's
// messages, sent through the core's dispatch as to any window, so a
// message recording sees it.
struct Expected {
    ULONG msg;
    // Built with Mp2 from two halves. For buttons these are the hit test and the shift state, for
    // WM_CHAR the character and the virtual key.
    ULONG mp2;
    bool atPoint;  // mp1 is the window point of the input
};

struct MessageCase {
    const char* name;
    std::function<void(ContainerPeerTest&, QWidget* viewport, QPoint at)> act;
    std::vector<Expected> messages;  // the container's input messages, in order
};

class ContainerInputMessages : public ContainerPeerTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ContainerInputMessages, ArriveAtTheWindowProcedure) {
    const MessageCase& c = GetParam();
    // Focus is set and pending events are handled before the recording starts, so that what is
    // recorded comes from the input alone.
    peer_->setFocus();
    Pump();
    const QPoint at = Where(Rec(1)).center();
    // The viewport point is turned back into the window's own coordinates, which is what the
    // messages carry.
    const POINTL pt = peer_->ToWindow(at);
    const ULONG point = LONGFROMMP(MPFROM2SHORT(static_cast<USHORT>(pt.x), static_cast<USHORT>(pt.y)));
    pmtest::StartRecording();
    c.act(*this, peer_->viewport(), at);
    Pump();
    std::vector<pmtest::RecordedMsg> got;
    for (const pmtest::RecordedMsg& m : pmtest::StopRecording()) {
        // The range covers down, up and double click of buttons 1 and 2. Mouse moves lie outside
        // it, so the move within a drag is not counted.
        const bool input = (m.msg >= WM_BUTTON1DOWN && m.msg <= WM_BUTTON2DBLCLK) || m.msg == WM_CHAR ||
                           m.msg == WM_CONTEXTMENU || m.msg == WM_BEGINDRAG;
        // Only messages sent to the container itself count. Copies that reach other windows, or
        // that were delivered in another way, would upset the exact count below.
        if (m.hwnd == cnr_ && input && m.how == pmtest::Delivery::Sent) {
            got.push_back(m);
        }
    }
    // This has to be an ASSERT, because the loop uses the index of got on c.messages as well.
    ASSERT_EQ(got.size(), c.messages.size()) << "input messages at the container";
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].msg, c.messages[i].msg) << "message " << i;
        EXPECT_EQ(LONGFROMMP(got[i].mp2), c.messages[i].mp2) << "mp2 of message " << i;
        if (c.messages[i].atPoint) {
            EXPECT_EQ(LONGFROMMP(got[i].mp1), point) << "mp1 of message " << i;
        }
    }
}

// lo fills the lower 16 bits and hi the upper ones, so Mp2('g', 0) is 0x67.
ULONG Mp2(USHORT lo, USHORT hi) { return LONGFROMMP(MPFROM2SHORT(lo, hi)); }

// A button 2 click ends in WM_CONTEXTMENU after the release, while a drag sends WM_BEGINDRAG
// before it and no context menu. The drag's start is checked against the point of the press; its
// release happens 30 pixels away, so its point is not compared.
INSTANTIATE_TEST_SUITE_P(
    Input, ContainerInputMessages,
    ::testing::Values(
        MessageCase{"Click",
                    [](auto&, QWidget* vp, QPoint at) { QTest::mouseClick(vp, Qt::LeftButton, {}, at); },
                    {{WM_BUTTON1DOWN, Mp2(HT_NORMAL, 0), true}, {WM_BUTTON1UP, Mp2(HT_NORMAL, 0), true}}},
        MessageCase{"ShiftClick",
                    [](auto&, QWidget* vp, QPoint at) { QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, at); },
                    {{WM_BUTTON1DOWN, Mp2(HT_NORMAL, KC_SHIFT), true}, {WM_BUTTON1UP, Mp2(HT_NORMAL, KC_SHIFT), true}}},
        MessageCase{"Button2Click",
                    [](auto&, QWidget* vp, QPoint at) { QTest::mouseClick(vp, Qt::RightButton, {}, at); },
                    {{WM_BUTTON2DOWN, Mp2(HT_NORMAL, 0), true},
                     {WM_BUTTON2UP, Mp2(HT_NORMAL, 0), true},
                     {WM_CONTEXTMENU, Mp2(0, FALSE), true}}},
        MessageCase{"Button2Drag",
                    [](auto&, QWidget* vp, QPoint at) { SendRightDrag(vp, at); },
                    {{WM_BUTTON2DOWN, Mp2(HT_NORMAL, 0), true},
                     {WM_BEGINDRAG, Mp2(0, TRUE), true},
                     {WM_BUTTON2UP, Mp2(HT_NORMAL, 0), false}}},
        MessageCase{"EndKey",
                    [](auto& fixture, QWidget*, QPoint) { QTest::keyClick(fixture.peer_, Qt::Key_End); },
                    {{WM_CHAR, Mp2(0, VK_END), false}}},
        MessageCase{"Letter",
                    [](auto& fixture, QWidget*, QPoint) { QTest::keyClick(fixture.peer_, Qt::Key_G, {}); },
                    {{WM_CHAR, Mp2('g', 0), false}}},
        MessageCase{
            "ShiftF10",
            [](auto& fixture, QWidget*, QPoint) { QTest::keyClick(fixture.peer_, Qt::Key_F10, Qt::ShiftModifier); },
            {{WM_CONTEXTMENU, Mp2(0, TRUE), false}}}),
    [](const ::testing::TestParamInfo<MessageCase>& param) { return std::string(param.param.name); });

TEST_F(ContainerPeerTest, KeysTheContainerDoesNotUseGoToTheParent) {
    peer_->setFocus();
    Pump();
    // The event called tab holds an Escape press. QApplication offers a key press that is not
    // accepted to the parent widgets in turn, so isAccepted stays false only if none of them took
    // it either.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(peer_, &tab);
    EXPECT_FALSE(tab.isAccepted());
    // The text is the control character 1, which is what Ctrl+A produces.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    QApplication::sendEvent(peer_, &ctrl);
    EXPECT_FALSE(ctrl.isAccepted());
    // The counterpart: a key the container does use must be accepted, or a peer that refused every
    // key would pass.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(peer_, &end);
    EXPECT_TRUE(end.isAccepted());
}

TEST_F(ContainerPeerTest, EmphasisNotificationsFollowTheClickedRecord) {
    Notifications().clear();
    QTest::mouseClick(peer_->viewport(), Qt::LeftButton, {}, Where(Rec(2)).center());
    Pump();
    // The clicked record gains selection and cursor; only emphasis changes
    // are notified.
    bool clicked = false;
    for (const auto& n : Notifications()) {
        // Applies to each notification, so a plain click that also caused an enter or a context
        // menu would fail here.
        EXPECT_EQ(n.code, CN_EMPHASIS);
        clicked = clicked || n.record == Rec(2);
    }
    EXPECT_TRUE(clicked);
    // The notification alone is not enough; the core must have stored the selection in the record
    // as well.
    EXPECT_TRUE(Rec(2)->flRecordAttr & CRA_SELECTED);
}

// ---- clicks act on what the screen shows -----------------------------------------------------

// The detail view with enough records to scroll, drawn.
class ContainerShownClicks : public ContainerPeerTest {
public:
    // The view is switched first and the 40 further rows follow, 43 in all. The final Pump draws
    // them, and that picture is the starting point for the clicks.
    void SetUp() override {
        ContainerPeerTest::SetUp();
        AddColumns();
        SetView(CV_DETAIL | CA_DETAILSVIEWTITLES);
        for (int i = 0; i < 40; ++i) {
            records_.push_back(Insert("more", static_cast<ULONG>(200 + i)));
        }
        Pump();
    }
    // The record the core's current layout puts under a viewport point.
    PRECORDCORE LaidOutAt(QPoint at) const {
        // The point takes the opposite way to Where: viewport to window to workspace. Headings are
        // not considered, so a row that has scrolled beneath them is still reported.
        const ContainerView cnr = ContainerView::Of(cnr_);
        const POINTL ws = cnr.WindowToWorkspace(peer_->ToWindow(at));
        PRECORDCORE topmost = nullptr;  // the last one in item order is drawn on top
        // The rectangle is one unit wide and high, as its right and top bounds are exclusive.
        // Returning true continues the search, so the last hit wins; without a hit the result
        // stays null.
        cnr.RecordsInRect(RECTL{ws.x, ws.y, ws.x + 1, ws.y + 1}, [&](const CnrRecordLayout& l) {
            topmost = l.record;
            return true;
        });
        return topmost;
    }
    // Left click, double click and right click at a point; what the owner heard.
    std::vector<qttest::Notification> ClickAll(QPoint at) {
        // There is deliberately no Pump between or after the clicks here: the stale click tests
        // need all three to meet the picture drawn before the change.
        Notifications().clear();
        QTest::mouseClick(peer_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(peer_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(peer_->viewport(), Qt::RightButton, {}, at);
        return Notifications();
    }
    // Demands three things: no emphasis change, no record in any notification, and at least one
    // context menu request. Without the last, clicks that were lost entirely would pass.
    static void ExpectBackground(const std::vector<qttest::Notification>& heard) {
        bool menu = false;
        for (const auto& n : heard) {
            EXPECT_NE(n.code, CN_EMPHASIS) << "a record was selected";
            EXPECT_EQ(n.record, nullptr) << "notification " << n.code << " for a record";
            menu = menu || n.code == CN_CONTEXTMENU;
        }
        EXPECT_TRUE(menu) << "no background menu was asked for";
    }
    // Looks for an exact pair of code and record and ignores everything else, as a click may also
    // notify about the record that loses the selection.
    static bool Heard(const std::vector<qttest::Notification>& heard, USHORT code, PRECORDCORE record) {
        return std::any_of(heard.begin(), heard.end(),
                           [&](const auto& n) { return n.code == code && n.record == record; });
    }
};

TEST_F(ContainerShownClicks, HeadingsAreBackgroundWhateverIsScrolledUnderThem) {
    // A few wheel notches down: rows lie under the headings.
    const QPoint middle = peer_->viewport()->rect().center();
    // Each event is handled at once by sendEvent; the layout after all three notches is drawn by
    // the Pump below.
    for (int notch = 0; notch < 3; ++notch) {
        QWheelEvent wheel(middle, peer_->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(peer_->viewport(), &wheel);
    }
    Pump();
    const int heading = static_cast<int>(ContainerView::Of(cnr_).HeadingHeight());
    ASSERT_GT(heading, 0);
    for (const QPoint at : {QPoint(10, 1), QPoint(60, heading / 2), QPoint(100, heading - 1)}) {
        SCOPED_TRACE(::testing::Message() << "at " << at.x() << "," << at.y());
        // Checks the premise: with no row beneath the point, a click would count as background
        // even if the headings were ignored.
        ASSERT_NE(LaidOutAt(at), nullptr) << "no row scrolled under the headings";
        ExpectBackground(ClickAll(at));
    }
    // Just below the headings lies the first row the user sees.
    const QPoint row(60, heading + 2);
    EXPECT_TRUE(Heard(ClickAll(row), CN_CONTEXTMENU, LaidOutAt(row)));
}

// A change that moves the rows, then a click before the peer drew again:
// the click is on the old picture (where no record lies under the point
// or another one does), never on the record the new layout put there.
struct StaleCase {
    // Serves as the suffix of the test's name.
    const char* name;
    // Must not pump events, or the new layout would be drawn before the click.
    std::function<void(ContainerPeerTest&)> change;
    std::function<QPoint(ContainerPeerTest&)> where;  // a point a record moved to
};

class ContainerStaleClick : public ContainerShownClicks, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(ContainerStaleClick, ClickBeforeTheNewLayoutIsDrawnIsOnTheBackground) {
    const StaleCase& c = GetParam();
    // Asked for before the change, because one case takes the place of a record that the change
    // removes.
    const QPoint at = c.where(*this);
    // The point may lie below the viewport until the window grows. Nothing is shown there yet, so
    // the record shown before is taken as null.
    const bool onScreen = peer_->viewport()->rect().contains(at);
    const PRECORDCORE shownBefore = onScreen ? LaidOutAt(at) : nullptr;
    c.change(*this);
    const PRECORDCORE laidOut = LaidOutAt(at);
    ASSERT_NE(laidOut, nullptr);
    // Checks the premise: the new layout must have put a different record under the point, or an
    // old picture and a new one could not be told apart.
    ASSERT_NE(laidOut, shownBefore);
    ExpectBackground(ClickAll(at));
    EXPECT_FALSE(laidOut->flRecordAttr & CRA_SELECTED);

    Pump();  // drawn: now the screen shows it there
    // Drawing must not move the rows again, or the second round of clicks would be aimed at
    // another record.
    ASSERT_EQ(LaidOutAt(at), laidOut);
    const auto heard = ClickAll(at);
    EXPECT_TRUE(Heard(heard, CN_EMPHASIS, laidOut));
    EXPECT_TRUE(Heard(heard, CN_CONTEXTMENU, laidOut));
}

// The cases cover a larger window, a moved scroll bar and a removed record, three ways in which
// layout and picture can differ.
INSTANTIATE_TEST_SUITE_P(
    Changes, ContainerStaleClick,
    ::testing::Values(
        StaleCase{"Enlarged",
                  [](ContainerPeerTest& fixture) {
                      // Frame and container are both resized, from 220 to 420 high. The chosen
                      // point, 60 pixels below the old viewport, thus falls on a row that only the
                      // new layout brings into view.
                      WinSetWindowPos(fixture.frame_, 0, 40, 40, 320, 420, SWP_SIZE | SWP_MOVE);
                      WinSetWindowPos(fixture.cnr_, 0, 0, 0, 320, 420, SWP_SIZE | SWP_MOVE);
                  },
                  [](ContainerPeerTest& fixture) { return QPoint(40, fixture.peer_->viewport()->height() + 60); }},
        StaleCase{"ScrolledByTheBar",
                  [](ContainerPeerTest& fixture) {
                      QScrollBar* bar = fixture.peer_->verticalScrollBar();
                      // Moves by three whole rows, so the middle of the viewport then holds a
                      // record three rows further down.
                      bar->setValue(bar->value() + 3 * static_cast<int>(ContainerView::Of(fixture.cnr_).RowHeight()));
                  },
                  [](ContainerPeerTest& fixture) { return QPoint(40, fixture.peer_->viewport()->height() / 2); }},
        StaleCase{"FirstRecordRemoved",
                  [](ContainerPeerTest& fixture) {
                      // CMA_FREE is left out, so the record's memory stays and the pointer in
                      // records_ remains usable. The second row moves up to where the first one
                      // was.
                      PRECORDCORE first = fixture.Rec(0);
                      WinSendMsg(fixture.cnr_, CM_REMOVERECORD, MPFROMP(&first), MPFROM2SHORT(1, CMA_INVALIDATE));
                  },
                  [](ContainerPeerTest& fixture) { return fixture.Where(fixture.Rec(0)).center(); }}),
    [](const ::testing::TestParamInfo<StaleCase>& param) { return std::string(param.param.name); });

// ---- labels --------------------------------------------------------------------------------------

// Pixels that are not the background inside a rectangle.
int Ink(const QImage& image, const QRect& area, QRgb background) {
    // The area is cut to the image, since reading a pixel outside it is not allowed. An area
    // entirely outside leaves an empty rectangle and the result 0.
    int ink = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            ink += image.pixel(x, y) != background ? 1 : 0;
        }
    }
    return ink;
}

// The columns of a rectangle that hold ink: first and last, or (-1, -1).
std::pair<int, int> InkColumns(const QImage& image, const QRect& area, QRgb background) {
    std::pair<int, int> span{-1, -1};
    for (int x = area.left(); x <= area.right(); ++x) {
        // Tests one column at a time. The first hit stays and the last one moves on, so ink in
        // columns 12, 13 and 20 gives (12, 20); gaps between them do not matter.
        if (Ink(image, QRect(x, area.top(), 1, area.height()), background) > 0) {
            span.first = span.first < 0 ? x : span.first;
            span.second = x;
        }
    }
    return span;
}

TEST_F(ContainerPeerTest, IconLabelsAreDrawnWholeInTheirMeasuredSpace) {
    // Several begin or end with a bracket, so a cut edge shows up as missing ink. The second has
    // umlauts as UTF-8 bytes, which take more bytes than characters.
    static const char* const labels[] = {"[cpuhp/0]", "Erstes Terminal \xc3\xa4\xc3\xb6\xc3\xbc",
                                         "memfd:wayland-cursor (deleted)", "[kworker/u8:2-events_unbound]"};
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        // Four labels share three records, so the fourth goes to record 0 again. The container
        // keeps only the pointer, which is fine for these static strings.
        Rec(static_cast<int>(i % 3))->pszIcon = const_cast<char*>(labels[i]);
        // No record list and a count of 0 address all records. The flags have the texts measured
        // again and the records rearranged, as the new label is wider or narrower than the old
        // one.
        WinSendMsg(cnr_, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, CMA_TEXTCHANGED | CMA_REPOSITION));
        Pump();
        const QImage image = Render();
        const QRect text = Where(Rec(static_cast<int>(i % 3)), true);
        // The label alone, as one line in the same font.
        const QString label = QString::fromUtf8(labels[i]);
        // Leaves a margin of 20 pixels left and right and 10 above and below. The text starts at x
        // 20 with its baseline at 10 plus the ascent, so nothing is cut off in the reference.
        QImage alone(text.size() + QSize(40, 20), QImage::Format_RGB32);
        alone.fill(Background());
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are counted.
            QPainter p(&alone);
            p.setFont(peer_->font());
            p.setPen(peer_->palette().text().color());
            p.drawText(QPointF(20, 10 + QFontMetricsF(peer_->font()).ascent()), label);
        }
        const int want = Ink(alone, alone.rect(), Background());
        const int got = Ink(image, text, Background());
        // One tenth may be missing, to allow for small differences in how the glyphs are rendered:
        // of 200 pixels at least 180 must be there.
        EXPECT_GE(got, want * 9 / 10) << labels[i] << " lost part of its ink (" << got << " of " << want << ")";
        // Without any ink the result is (-1, -1), which passes the check on the left but fails the
        // one on the right. The 3 pixels allow for the space a glyph leaves at its sides.
        const auto [left, right] = InkColumns(image, text, Background());
        EXPECT_LE(left, text.left() + 3) << labels[i] << ": its start is missing";
        EXPECT_GE(right, text.right() - 3) << labels[i] << ": its end is missing";
    }
}

// A label with hundreds of combining marks piles them far above its line:
// each label stays inside its own cell, in every view.
class LabelClip : public ContainerPeerTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(LabelClip, CombiningMarksStayInsideTheLabelsCell) {
    // Static, because the records keep pointers into the string. It is one letter and 300 marks of
    // two bytes each, 601 bytes in all.
    static std::string piled = [] {
        std::string s = "x";
        for (int i = 0; i < 300; ++i) s += "\xcc\x81";  // U+0301 COMBINING ACUTE ACCENT
        return s;
    }();
    static char plain[] = "x";
    if (GetParam().attrs & CV_DETAIL) {
        // One column showing pszName.
        auto* f = static_cast<FIELDINFO*>(WinSendMsg(cnr_, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(1), MPVOID));
        // A single column is used in place of AddColumns, so that the row shows nothing but the
        // label under test.
        f->flData = CFA_STRING | CFA_LEFT;
        f->pTitleData = const_cast<char*>("Name");
        f->offStruct = offsetof(RECORDCORE, pszName);
        FIELDINFOINSERT fii{sizeof(FIELDINFOINSERT), CMA_AS_PTR<FIELDINFO>(CMA_FIRST), FALSE, 1};
        WinSendMsg(cnr_, CM_INSERTDETAILFIELDINFO, MPFROMP(f), MPFROMP(&fii));
    }
    SetView(GetParam().attrs);
    // The marks pile upwards. In the list views record 1 has a row above it that they could spill
    // into; in the icon view record 0 has its own icon above the label.
    RECORDCORE* marked = Rec(GetParam().attrs & CV_ICON ? 0 : 1);
    // Sets all three text pointers, so the label changes whichever view is active, and returns the
    // picture drawn afterwards.
    auto show = [&](char* text) {
        marked->pszIcon = marked->pszName = marked->pszText = text;
        WinSendMsg(cnr_, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, CMA_TEXTCHANGED));
        Pump();
        return Render();
    };
    // Both labels have the same base letter and differ only in the marks, so the two pictures may
    // differ only inside the cell.
    const QImage before = show(plain);
    const QImage after = show(piled.data());
    // Everything outside the label's own cell looks as it did.
    const QRect cell = GetParam().attrs & CV_ICON ? Where(marked, true) : Where(marked);
    // In the icon view the cell is just the text beneath the icon, so marks on the icon count as
    // outside. In the other views it is the record's whole rectangle.
    int changedOutside = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (!cell.contains(x, y) && before.pixel(x, y) != after.pixel(x, y)) ++changedOutside;
        }
    }
    EXPECT_EQ(changedOutside, 0) << "the marks were drawn outside the label's cell";
    // A label that was not drawn at all would also leave the surroundings unchanged, so some ink
    // must be there.
    EXPECT_GT(Ink(after, cell, Background()), 0);
}

INSTANTIATE_TEST_SUITE_P(Views, LabelClip,
                         ::testing::Values(ViewCase{"Icon", CV_ICON}, ViewCase{"Name", CV_NAME},
                                           ViewCase{"Text", CV_TEXT},
                                           ViewCase{"Detail", CV_DETAIL | CA_DETAILSVIEWTITLES}),
                         [](const ::testing::TestParamInfo<ViewCase>& param) { return std::string(param.param.name); });

// ---- the record popup ------------------------------------------------------------------------

// An owner that answers a record's context menu as the main window does:
// source emphasis on the record, an item disabled, the popup opened from
// inside the notification; the emphasis goes again at WM_MENUEND.
struct PopupOwner {
    // A window procedure is a plain function without an object, so its state is static. The test
    // fills in cnr, frame and menu before the click.
    static inline HWND cnr = 0;
    static inline HWND frame = 0;
    static inline HWND menu = 0;
    // Set when the menu is asked for and read again at WM_MENUEND. Being static, it outlives a
    // test and has to be reset before use.
    static inline PRECORDCORE record = nullptr;

    // Each message also goes on to RecordingProc, whether it was handled here or not, so the log
    // the test searches is complete.
    static MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
        // The notification code is in the upper half of mp1 and the record in mp2. On empty space
        // the record is null and no popup opens.
        if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_CONTEXTMENU && mp2 != nullptr) {
            record = static_cast<PRECORDCORE>(mp2);
            WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(record), MPFROM2SHORT(TRUE, CRA_SOURCE));
            // The first MIA_DISABLED is the mask of bits to change and the second their new value.
            // The test expects item 102 to appear disabled.
            WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(102, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
            POINTL pt{};
            WinQueryPointerPos(HWND_DESKTOP, &pt);
            // The pointer position is relative to the desktop, but the popup is placed relative to
            // its parent, frame.
            WinMapWindowPoints(HWND_DESKTOP, frame, &pt, 1);
            // frame is the parent, while hwnd is the owner, so the choice and WM_MENUEND come back
            // to this procedure.
            WinPopupMenu(frame, hwnd, menu, pt.x, pt.y, 101,
                         PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD);
        } else if (msg == WM_MENUEND && record != nullptr) {
            WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(record), MPFROM2SHORT(FALSE, CRA_SOURCE));
        }
        return qttest::RecordingProc(hwnd, msg, mp1, mp2);
    }
};

// Counts the paints of every popup menu.
class MenuPaints : public QObject {
public:
    // The filter sits on the application because the popup does not exist yet when the counting
    // starts.
    MenuPaints() { qApp->installEventFilter(this); }
    ~MenuPaints() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<QMenu*>(watched)) {
            ++count;
        }
        // The event is only counted and then passed on, so the menu still gets painted.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(ContainerPeerTest, RecordPopupOpenedFromTheNotificationIsShownAndPaintedAndChoosable) {
    qttest::Watchdog watchdog("record popup");
    ASSERT_TRUE(WinRegisterClass(hab_, "QtTestPopupOwner", PopupOwner::Proc, 0, 0));
    // The owner has no size and is not visible; it exists only to receive the container's
    // messages.
    const HWND owner =
        WinCreateWindow(client_, "QtTestPopupOwner", "", 0, 0, 0, 0, 0, client_, HWND_BOTTOM, 3, nullptr, nullptr);
    ASSERT_NE(owner, 0u);
    // Replaces the fixture's container, so cnr_, peer_ and the records are new from here on. The
    // lines below must therefore come after it.
    CreateContainer(owner);
    PopupOwner::cnr = cnr_;
    PopupOwner::frame = frame_;
    PopupOwner::menu = WinLoadMenu(frame_, 0, 100);
    PopupOwner::record = nullptr;
    ASSERT_NE(PopupOwner::menu, 0u);
    MenuPaints paints;

    QTest::mouseClick(peer_->viewport(), Qt::RightButton, {}, Where(Rec(1)).center());
    QMenu* popup = nullptr;
    // Being the active popup is not enough: the loop also waits for a paint, so a menu that opens
    // but stays blank fails.
    ASSERT_TRUE(PumpUntil([&] {
        popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return popup != nullptr && paints.count > 0;
    })) << "no popup menu painted after button 2 on a record";
    EXPECT_TRUE(popup->isVisible());
    // The emphasis set in the notification must still be there while the menu is open, as only
    // WM_MENUEND takes it away.
    EXPECT_TRUE(Rec(1)->flRecordAttr & CRA_SOURCE);
    QStringList texts;
    QAction* info = nullptr;
    for (QAction* a : popup->actions()) {
        // Separators have no text to compare, so a dash stands for them in the list.
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->text() == "&Information...") {
            info = a;
        } else if (a->text() == "&Umschalten...") {
            EXPECT_FALSE(a->isEnabled());
        }
    }
    // Comparing the whole list checks order, number and the decoding of the non-ASCII letters in
    // one step.
    EXPECT_EQ(texts, QStringList({"&Information...", "&Umschalten...", "-", QString::fromUtf8("&Abschießen...")}));
    ASSERT_NE(info, nullptr);

    // actionGeometry is in the popup's own coordinates, which is what the click on the popup
    // expects.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(info).center());
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& r : qttest::Log()) {
            // 101 is the command of the item clicked above. Checking the window as well makes sure
            // that the owner got it and not the frame.
            if (r.hwnd == owner && r.msg == WM_COMMAND && SHORT1FROMMP(r.mp1) == 101) {
                return true;
            }
        }
        return false;
    })) << "the choice did not reach the owner";
    // Exactly one end is expected. PopupOwner clears the emphasis on that message, which the next
    // line confirms.
    EXPECT_EQ(Count(owner, WM_MENUEND), 1);
    EXPECT_FALSE(Rec(1)->flRecordAttr & CRA_SOURCE);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
