// Windows: creation and destruction sequences, relations, words, text,
// position, visibility and presentation parameters.
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core_fixture.h"

namespace coretest {
namespace {

// Creates, moves, shows, paints and destroys windows and compares what each call returns, stores
// and sends. Windows come from StdWindow or Child, and a test that must watch or answer a message
// from inside the call first installs a handler with SetHandler. The sequence tests put
// StartRecording and StopRecording around just the call in question, so that messages from the
// set-up stay out of the log, and MatchSequence compares the rest, often narrowed by a filter.
// Some tests swap in a FakeDriver or use pm::internal to see state that the public calls do not
// show.
class WindowTest : public CoreTest {};

TEST_F(WindowTest, StdWindowCreatesFrameThenClientInsideTheCall) {
    HWND parentSeenInCreate = 0;
    // The parent is asked for during WM_CREATE, because a query after the call could not tell
    // whether the link already existed then. If several windows reach the handler, the last one
    // created, the client, leaves its value.
    SetHandler([&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (msg == WM_CREATE) parentSeenInCreate = WinQueryWindow(hwnd, QW_PARENT);
        return kDefault;
    });
    pmtest::StartRecording();
    HWND client = 0;
    HWND frame = StdWindow(&client);
    auto got = pmtest::StopRecording();
    ASSERT_NE(frame, 0u);
    ASSERT_NE(client, 0u);
    // The client's entry also requires both message parameters to be null. Both messages are sent,
    // not posted, so they have arrived before StdWindow returns.
    EXPECT_TRUE(msglog::MatchSequence(got,
                                      {
                                          {frame, WM_CREATE, kSent},
                                          {client, WM_CREATE, kSent, kParams, nullptr, nullptr},
                                      },
                                      msglog::Without({WM_PAINT})));
    EXPECT_EQ(parentSeenInCreate, frame);
    EXPECT_EQ(WinQueryWindow(frame, QW_PARENT), HWND_DESKTOP);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    EXPECT_EQ(WinQueryWindowULong(frame, QWS_ID), 1u);
    // The client has its WS_VISIBLE bit while the frame is still hidden, so showing the frame
    // later is enough to bring up both.
    EXPECT_FALSE(WinIsWindowVisible(frame));
    EXPECT_TRUE(WinQueryWindowULong(client, QWL_STYLE) & WS_VISIBLE);
    char title[16];
    // The result counts the characters copied without the terminating zero: 5 for "Titel".
    EXPECT_EQ(WinQueryWindowText(frame, sizeof title, title), 5);
    EXPECT_STREQ(title, "Titel");
    // Only the frame is listed as a task; its client gets no entry of its own.
    auto frames = pm::internal::TaskListFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].hwnd, frame);
    EXPECT_EQ(frames[0].title, "Titel");
}

TEST_F(WindowTest, DestroySendsWmDestroyParentFirstBeforeReturning) {
    HWND client = 0;
    HWND frame = StdWindow(&client);
    HWND child = Child(client, 2);
    bool clientAliveInDestroy = false;
    // The client must still be a valid window while it handles WM_DESTROY, since clean-up code
    // there uses its handle. Only a check from inside the message can show this.
    SetHandler([&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (msg == WM_DESTROY && hwnd == client) clientAliveInDestroy = WinIsWindow(hab, client);
        return kDefault;
    });
    pmtest::StartRecording();
    EXPECT_TRUE(WinDestroyWindow(frame));
    auto got = pmtest::StopRecording();
    // The order runs from the top down, so each parent hears of the end before its children do.
    EXPECT_TRUE(msglog::MatchSequence(got, {
                                               {frame, WM_DESTROY, kSent},
                                               {client, WM_DESTROY, kSent},
                                               {child, WM_DESTROY, kSent},
                                           }));
    EXPECT_TRUE(clientAliveInDestroy);
    for (HWND h : {frame, client, child}) EXPECT_FALSE(WinIsWindow(hab, h));
    EXPECT_TRUE(pm::internal::TaskListFrames().empty());
}

TEST_F(WindowTest, NonZeroCreateResultAbortsCreation) {
    // A result other than zero from WM_CREATE refuses the window. The call then returns 0, and the
    // lookup by ID below finds no half-made window left under the desktop.
    SetHandler([](HWND, ULONG msg, MPARAM, MPARAM) -> MRESULT { return msg == WM_CREATE ? MRFROMLONG(1) : kDefault; });
    EXPECT_EQ(Child(HWND_DESKTOP, 7), 0u);
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 7), 0u);
}

TEST_F(WindowTest, WindowsNeedAQueueAndAKnownClass) {
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "NoSuchClass", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 1, nullptr, nullptr), 0u);
    // Starts at 1, so that the 0 expected below can only come from the failed creation in the
    // thread.
    HWND fromThread = 1;
    // The new thread has no message queue of its own, which is why Child fails there. The join has
    // to come before the result is read.
    std::thread([&] { fromThread = Child(HWND_DESKTOP, 1); }).join();
    EXPECT_EQ(fromThread, 0u);
}

TEST_F(WindowTest, HandlesAreNotReusedAndStayAboveSpecialValues) {
    HWND a = Child(HWND_DESKTOP, 1);
    // The first window is gone before the second is created, which is when a reused handle would
    // show. A stale handle must not come to mean another window.
    WinDestroyWindow(a);
    HWND b = Child(HWND_DESKTOP, 1);
    // HWND_TOP, HWND_BOTTOM and the like share the type of real handles, so a real handle has to
    // be larger than the highest of them.
    EXPECT_GT(a, HWND_BOTTOM);
    EXPECT_NE(a, b);
}

TEST_F(WindowTest, TextCopiesStopAtCharacterBoundaries) {
    HWND w = Child(HWND_DESKTOP, 1);
    ASSERT_TRUE(WinSetWindowText(w, "Priorität"));  // "ä" is two bytes
    // The text has 10 bytes and needs 11 with its terminating zero. A buffer of 10 leaves room for
    // 9 bytes, which ends just after the "ä". A buffer of 9 leaves room for 8, which would cut the
    // "ä" in half, so the copy stops at 7 bytes, the same as for a buffer of 8. A buffer of 1
    // holds only the zero.
    struct Case {
        LONG buffer;
        const char* expected;
    } cases[] = {
        {64, "Priorität"}, {11, "Priorität"}, {10, "Priorit\xC3\xA4"}, {9, "Priorit"}, {8, "Priorit"}, {1, ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        // The filling makes a missing terminating zero show up as trailing x characters in the
        // comparison.
        std::memset(buf, 'x', sizeof buf);
        LONG n = WinQueryWindowText(w, c.buffer, buf);
        EXPECT_STREQ(buf, c.expected) << "buffer " << c.buffer;
        EXPECT_EQ(n, static_cast<LONG>(std::strlen(c.expected))) << "buffer " << c.buffer;
    }
}

TEST_F(WindowTest, WordsStyleAndRelations) {
    HWND parent = Child(HWND_DESKTOP, 1);
    HWND a = Child(parent, 10);
    HWND b = Child(parent, 11);
    int value = 0;
    EXPECT_TRUE(WinSetWindowPtr(a, QWL_USER, &value));
    EXPECT_EQ(WinQueryWindowPtr(a, QWL_USER), &value);
    // Offset 4 covers bytes 4 to 7, the last place where a four-byte value fits; the write at
    // offset 8 must be refused.
    EXPECT_TRUE(WinSetWindowULong(b, 4, 0xCAFE));
    EXPECT_EQ(WinQueryWindowULong(b, 4), 0xCAFEu);
    EXPECT_FALSE(WinSetWindowULong(b, 8, 1));  // past the class's 8 bytes
    EXPECT_TRUE(WinSetWindowULong(a, QWL_STYLE, WS_VISIBLE | 0x40));
    EXPECT_EQ(WinQueryWindowULong(a, QWL_STYLE), WS_VISIBLE | 0x40);
    EXPECT_EQ(WinWindowFromID(parent, 11), b);
    // A new window goes on top of its siblings, so b, created second, is the top one and a follows
    // it. ChildWindows lists them the other way round, from bottom to top.
    EXPECT_EQ(WinQueryWindow(parent, QW_TOP), b);
    EXPECT_EQ(WinQueryWindow(b, QW_NEXT), a);
    EXPECT_EQ(WinQueryWindow(a, QW_OWNER), parent);
    EXPECT_EQ(pm::internal::ChildWindows(parent), (std::vector<HWND>{a, b}));
    // With SWP_ZORDER alone, the zeros for position and size are ignored and only the order
    // changes.
    WinSetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
    EXPECT_EQ(pm::internal::ChildWindows(parent), (std::vector<HWND>{b, a}));
}

TEST_F(WindowTest, EnableSendsWmEnable) {
    HWND w = Child(HWND_DESKTOP, 1);
    pmtest::StartRecording();
    WinEnableWindow(w, FALSE);
    WinEnableWindow(w, FALSE);  // no change, no message
    EXPECT_FALSE(WinIsWindowEnabled(w));
    WinEnableWindow(w, TRUE);
    EXPECT_TRUE(WinIsWindowEnabled(w));
    // Three calls give two messages, and the first parameter carries the new state: 0 for
    // disabled, then 1 for enabled.
    EXPECT_TRUE(msglog::MatchSequence(
        pmtest::StopRecording(),
        {{w, WM_ENABLE, kSent, kMp1, MPFROMSHORT(0)}, {w, WM_ENABLE, kSent, kMp1, MPFROMSHORT(1)}},
        msglog::Without({WM_PAINT})));
}

TEST_F(WindowTest, ShowingTheFrameSizesThenShowsClientAndVisibleChildren) {
    HWND client = 0;
    HWND frame = StdWindow(&client);
    HWND shownChild = Child(client, 2, WS_VISIBLE);
    HWND hiddenChild = Child(client, 3, 0);
    pmtest::StartRecording();
    EXPECT_TRUE(WinSetWindowPos(frame, 0, 80, 180, 270, 240, SWP_SIZE | SWP_MOVE | SWP_SHOW));
    auto got = pmtest::StopRecording();
    // Sizing is finished for frame and client before the first WM_SHOW, so a window already knows
    // its size when it is shown. Each WM_SIZE carries the old size, 0 by 0, and the new one, and
    // the client fills the whole frame. The hidden child is in the filter on purpose: a message to
    // it would otherwise be dropped unnoticed.
    EXPECT_TRUE(msglog::MatchSequence(got,
                                      {
                                          {frame, WM_SIZE, kSent, kParams, MPFROM2SHORT(0, 0), MPFROM2SHORT(270, 240)},
                                          {client, WM_SIZE, kSent, kParams, MPFROM2SHORT(0, 0), MPFROM2SHORT(270, 240)},
                                          {frame, WM_SHOW, kSent, kMp1, MPFROMSHORT(1)},
                                          {client, WM_SHOW, kSent, kMp1, MPFROMSHORT(1)},
                                          {shownChild, WM_SHOW, kSent, kMp1, MPFROMSHORT(1)},
                                      },
                                      msglog::ToWindows({frame, client, shownChild, hiddenChild})));
    EXPECT_TRUE(WinIsWindowVisible(client));
    EXPECT_FALSE(WinIsWindowVisible(hiddenChild));

    SWP swp;
    // Filled with a pattern so that a field the query leaves unwritten is noticed, above all the
    // reserved ones, which must come back as 0.
    std::memset(&swp, 0xAB, sizeof swp);
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 80);
    EXPECT_EQ(swp.y, 180);
    EXPECT_EQ(swp.cx, 270);
    EXPECT_EQ(swp.cy, 240);
    EXPECT_EQ(swp.hwnd, frame);
    EXPECT_EQ(swp.fl & SWP_SHOW, SWP_SHOW);
    EXPECT_EQ(swp.hwndInsertBehind, HWND_TOP);
    EXPECT_EQ(swp.ulReserved1, 0u);
    EXPECT_EQ(swp.ulReserved2, 0u);
    // The rectangle is in the client's own coordinates and starts at 0, so its right and top edges
    // equal the width and height.
    RECTL rc;
    ASSERT_TRUE(WinQueryWindowRect(client, &rc));
    EXPECT_EQ(rc.xRight, 270);
    EXPECT_EQ(rc.yTop, 240);

    pmtest::StartRecording();
    WinShowWindow(frame, FALSE);
    // Hiding goes through the windows in the same order as showing, and again only the child that
    // has WS_VISIBLE is told.
    EXPECT_TRUE(msglog::MatchSequence(pmtest::StopRecording(), {
                                                                   {frame, WM_SHOW, kSent, kMp1, MPFROMSHORT(0)},
                                                                   {client, WM_SHOW, kSent, kMp1, MPFROMSHORT(0)},
                                                                   {shownChild, WM_SHOW, kSent, kMp1, MPFROMSHORT(0)},
                                                               }));
}

TEST_F(WindowTest, StateFlagsAreKeptForThePositionQuery) {
    HWND w = Child(HWND_DESKTOP, 1);
    // All cases run on the same window, so each also checks that the state before it is dropped:
    // maximizing clears SWP_MINIMIZE, and restoring clears SWP_MAXIMIZE.
    struct Case {
        ULONG fl;
        ULONG state;
    } cases[] = {{SWP_MINIMIZE, SWP_MINIMIZE}, {SWP_MAXIMIZE, SWP_MAXIMIZE}, {SWP_RESTORE, 0}};
    for (const Case& c : cases) {
        WinSetWindowPos(w, 0, 0, 0, 0, 0, c.fl);
        SWP swp{};
        WinQueryWindowPos(w, &swp);
        EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), c.state) << "fl " << c.fl;
    }
}

TEST_F(WindowTest, MapsPointsBetweenWindowsAndDesktop) {
    HWND top = Child(HWND_DESKTOP, 1, WS_VISIBLE, 80, 180, 200, 200);
    HWND inner = Child(top, 2, WS_VISIBLE, 10, 20, 50, 50);
    POINTL p[2] = {{0, 0}, {5, 5}};
    // The offsets of both levels add up: 80 + 10 = 90 across and 180 + 20 = 200 up, so the point
    // 5, 5 lands at 95 across.
    ASSERT_TRUE(WinMapWindowPoints(inner, HWND_DESKTOP, p, 2));
    EXPECT_EQ(p[0].x, 90);
    EXPECT_EQ(p[0].y, 200);
    EXPECT_EQ(p[1].x, 95);
    // Maps only the first point back, into the outer window: 90 - 80 = 10 and 200 - 180 = 20.
    ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, top, p, 1));
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, 20);
}

// Positions at the ends of a LONG: mapped points stop at the ends
// instead of wrapping around.
TEST_F(WindowTest, MappingExtremePositionsStopsAtTheEndsOfALong) {
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    HWND top = Child(HWND_DESKTOP, 1, WS_VISIBLE, kMax - 5, kMin + 5, 200, 200);
    HWND inner = Child(top, 2, WS_VISIBLE, 10, -20, 50, 50);
    POINTL p[2] = {{0, 0}, {kMin, kMax}};
    // The inner window's origin lies at kMax + 5 and kMin - 15, both outside a LONG, so the point
    // 0, 0 stops at the ends. The second point fits again once it is added: kMin + kMax is -1,
    // which gives -1 + 5 = 4 and -1 - 15 = -16. An origin cut off to kMax beforehand would give -1
    // instead of 4, so only the final result may be limited.
    ASSERT_TRUE(WinMapWindowPoints(inner, HWND_DESKTOP, p, 2));
    EXPECT_EQ(p[0].x, kMax);
    EXPECT_EQ(p[0].y, kMin);
    EXPECT_EQ(p[1].x, 4);  // kMin + kMax + 5
    EXPECT_EQ(p[1].y, -16);
    p[0] = POINTL{kMax, kMin};
    // The way back subtracts the same uncut origin: kMax - (kMax + 5) = -5 and kMin - (kMin - 15)
    // = 15.
    ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, inner, p, 1));
    EXPECT_EQ(p[0].x, -5);
    EXPECT_EQ(p[0].y, 15);
}

TEST_F(WindowTest, ScreenAndPointerComeFromTheDriver) {
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
    FakeDriver driver;
    pm::SetDisplayDriver(&driver);
    // The same query answers differently once a driver is set, so the screen size must not be
    // remembered from the earlier call.
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1920);
    POINTL p{};
    WinQueryPointerPos(HWND_DESKTOP, &p);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 34);
}

TEST_F(WindowTest, DriverHearsOfItsThreadsWindows) {
    FakeDriver driver;
    // Set before the windows are created, or the driver would miss their creation.
    pm::SetDisplayDriver(&driver);
    HWND client = 0;
    ULONG flags = FCF_ICON;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kClientClass, "T", 0, 0, 1, &client);
    EXPECT_EQ(driver.created, (std::vector<HWND>{frame, client}));
    WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_ACTIVATE | SWP_SHOW | SWP_ZORDER);
    EXPECT_EQ(driver.activated, (std::vector<HWND>{frame}));
    WinDestroyWindow(frame);
    // The driver hears of the client's end before the frame's, the reverse of the order in which
    // WM_DESTROY is sent.
    EXPECT_EQ(driver.destroyed, (std::vector<HWND>{client, frame}));
}

TEST_F(WindowTest, CloseOfAFramePassesToItsClientAndDefaultCloseQuits) {
    HWND client = 0;
    HWND frame = StdWindow(&client);
    pmtest::StartRecording();
    WinSendMsg(frame, WM_CLOSE, nullptr, nullptr);
    // The frame hands the message on to its client. The client leaves it to the default handling,
    // the kDef entry, and that posts the WM_QUIT fetched below.
    EXPECT_TRUE(msglog::MatchSequence(pmtest::StopRecording(), {
                                                                   {frame, WM_CLOSE, kSent},
                                                                   {client, WM_CLOSE, kSent},
                                                                   {client, WM_CLOSE, kDef},
                                                               }));
    QMSG qmsg;
    // WinGetMsg returns FALSE for WM_QUIT, which ends a message loop, but still fills in the
    // message.
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, 0, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
}

TEST_F(WindowTest, ForeignWindowsCloseAndActivateThroughTheirOperations) {
    struct Ops : pm::internal::ForeignWindow {
        int activated = 0, closed = 0;
        void Activate() override { ++activated; }
        void Close() override { ++closed; }
    };
    // Shared, so that the test can still read the counters after handing the operations over.
    auto ops = std::make_shared<Ops>();
    HWND h = pm::internal::CreateForeignWindowHandle(ops);
    // No messages are pumped in this test, so the counters show that closing and activating reach
    // the operations without a message loop.
    EXPECT_TRUE(WinPostMsg(h, WM_CLOSE, nullptr, nullptr));
    EXPECT_TRUE(WinSetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE));
    EXPECT_EQ(ops->closed, 1);
    EXPECT_EQ(ops->activated, 1);
    pm::internal::DestroyForeignWindowHandle(h);
    EXPECT_FALSE(WinPostMsg(h, WM_CLOSE, nullptr, nullptr));
}

TEST_F(WindowTest, PresParamsAreStoredInheritedAndAnnounced) {
    HWND parent = Child(HWND_DESKTOP, 1);
    HWND child = Child(parent, 2);
    pmtest::StartRecording();
    // The length of 7 includes the terminating zero after the six characters of "8.Helv"; the
    // query below returns the same 7.
    ASSERT_TRUE(WinSetPresParam(parent, PP_FONTNAMESIZE, 7, const_cast<char*>("8.Helv")));
    EXPECT_TRUE(msglog::MatchSequence(pmtest::StopRecording(),
                                      {{parent, WM_PRESPARAMCHANGED, kSent, kMp1, MPFROMLONG(PP_FONTNAMESIZE)}},
                                      msglog::ToWindows({parent})));
    pm::internal::WindowInfo info;
    ASSERT_TRUE(pm::internal::QueryWindowInfo(parent, &info));
    EXPECT_EQ(info.font, "8.Helv");
    char buf[16] = {};
    ULONG id = 0;
    // The child has no font of its own, so the value found is its parent's.
    EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, &id, sizeof buf, buf, 0), 7u);
    EXPECT_EQ(id, PP_FONTNAMESIZE);
    EXPECT_STREQ(buf, "8.Helv");
    EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, &id, sizeof buf, buf, 1), 0u);  // no inheritance
}

TEST_F(WindowTest, InvalidWindowsGetOnePaintAndBeginPaintValidates) {
    HWND w = Child(HWND_DESKTOP, 1);
    pmtest::PumpMessages();  // the initial paint
    ASSERT_TRUE(WinInvalidateRect(w, nullptr, FALSE));
    QMSG qmsg;
    // PM_NOREMOVE only looks. The paint message stands for the invalid area and is due until that
    // area is validated.
    ASSERT_TRUE(WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qmsg.msg, WM_PAINT);
    EXPECT_EQ(qmsg.hwnd, w);
    RECTL rc;
    // WinBeginPaint validates the window and reports the area to paint, here all of it because the
    // null rectangle above invalidated everything. Without this the last peek would find WM_PAINT
    // again.
    HPS hps = WinBeginPaint(w, 0, &rc);
    EXPECT_NE(hps, 0u);
    EXPECT_TRUE(GpiErase(hps));
    EXPECT_TRUE(WinEndPaint(hps));
    EXPECT_EQ(rc.xRight, 10);
    EXPECT_FALSE(WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowTest, ControlStateLivesAndDiesWithTheWindow) {
    // Static because a local struct cannot use the ordinary local variables of the function around
    // it.
    static int alive = 0;
    struct State : pm::internal::ControlState {
        State() { ++alive; }
        ~State() override { --alive; }
    };
    HWND w = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 1, 1, 0, HWND_TOP, 1, nullptr, nullptr);
    EXPECT_EQ(pm::internal::PredefinedClassOf(w), 0x0005u);
    // Ownership passes to the window. The test never deletes the state, so the count can only fall
    // to 0 if destroying the window does it.
    pm::internal::SetControlState(w, std::make_unique<State>());
    EXPECT_NE(pm::internal::GetControlState(w), nullptr);
    EXPECT_EQ(alive, 1);
    WinDestroyWindow(w);
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace coretest
