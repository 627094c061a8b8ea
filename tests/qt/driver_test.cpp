// The driver's frames, loop integration, pointer, screen and the choice of
// a display.
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QTest>
#include <QTextBrowser>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/qt/coords.h"
#include "platform/qt/display_driver.h"
#include "platform/qt/display_probe.h"
#include "platform/qt/help_window.h"
#include "platform/qt/pointer_image.h"
#include "qt_fixture.h"

namespace {

using qttest::DriverTest;

// ---- coordinates ------------------------------------------------------------------------

TEST(Coordinates, FlipOnceBetweenLowerLeftAndUpperLeft) {
    // Each row gives a rectangle from its lower-left corner, the height of its parent, and the
    // same rectangle as Qt counts it from the upper left.
    struct Case {
        LONG x, y, cx, cy;
        int parentHeight;
        QRect qt;
    };
    // The flip is qt.y = parentHeight - y - cy. In the third row that is 768 - 180 - 240 = 348; in
    // the last row 100 - (-20) - 40 = 80, so the lower 20 rows lie outside the parent.
    const Case cases[] = {
        {0, 0, 10, 10, 100, QRect(0, 90, 10, 10)},  // lower-left corner
        {0, 90, 10, 10, 100, QRect(0, 0, 10, 10)},  // upper-left corner
        {80, 180, 270, 240, 768, QRect(80, 348, 270, 240)},
        {5, -20, 30, 40, 100, QRect(5, 80, 30, 40)},  // partly below the parent
    };
    for (const Case& c : cases) {
        // Each row is converted in both directions, as position with size and as RECTL, so an
        // error in one direction cannot hide behind the other.
        EXPECT_EQ(pmqt::ToQtRect(c.x, c.y, c.cx, c.cy, c.parentHeight), c.qt) << c.x << "," << c.y;
        EXPECT_EQ(pmqt::FromQtRect(c.qt, c.parentHeight), (pmqt::PmRect{c.x, c.y, c.cx, c.cy}));
        // A RECTL holds edges, not sizes: xRight and yTop lie one past the last pel, so width and
        // height are plain differences.
        const RECTL rc{c.x, c.y, c.x + c.cx, c.y + c.cy};
        EXPECT_EQ(pmqt::RectlToQt(rc, c.parentHeight), c.qt);
        const RECTL back = pmqt::QtToRectl(c.qt, c.parentHeight);
        EXPECT_EQ(back.xLeft, rc.xLeft);
        EXPECT_EQ(back.yBottom, rc.yBottom);
        EXPECT_EQ(back.xRight, rc.xRight);
        EXPECT_EQ(back.yTop, rc.yTop);
    }
    // A pel on the bottom row is the last Qt row; the desktop may not start at 0.
    EXPECT_EQ(pmqt::ToQtPoint(POINTL{3, 0}, 100), QPoint(3, 99));
    // This desktop covers the Qt rows 50 to 649. Row 649 is the last one and becomes y 0; column
    // -90 lies 10 to the right of the left edge at -100.
    const QRect desktop(-100, 50, 800, 600);
    const POINTL p = pmqt::DesktopPointFromQt(QPoint(-90, 649), desktop);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(pmqt::DesktopPointToQt(p, desktop), QPoint(-90, 649));
}

// Values at the ends of a LONG (a stored window place) are limited to what
// Qt's rectangles can hold instead of wrapping around.
TEST(Coordinates, ExtremeValuesAreLimitedInsteadOfWrapping) {
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    const int lim = static_cast<int>(pmqt::kQtCoordLimit);
    // Computed plainly, y would be 100 - kMax - 10, far below the lower limit, so it stops at
    // -lim. The other values are in range and stay as they are.
    EXPECT_EQ(pmqt::ToQtRect(0, kMax, 10, 10, 100), QRect(0, -lim, 10, 10));
    // Position and size are limited separately: the negative cy stays negative as -lim, while y,
    // flipped from kMin, ends at the upper limit.
    EXPECT_EQ(pmqt::ToQtRect(kMax, kMin, kMax, kMin, 100), QRect(lim, lim, lim, -lim));
    const QRect desktop(-100, 50, 800, 600);
    // The limit applies before the desktop's origin is added, so the results can pass it by that
    // offset: -lim - 100 and -lim + 50. The limit has to leave room in an int for this.
    EXPECT_EQ(pmqt::DesktopToQt(kMin, kMax, kMax, kMax, desktop), QRect(-lim - 100, -lim + 50, lim, lim));
    // The width here, kMax - kMin, does not fit a LONG, so the subtraction itself must be done in
    // a wider type or be limited first.
    EXPECT_EQ(pmqt::RectlToQt(RECTL{kMin, kMin, kMax, kMax}, 100), QRect(-lim, -lim, lim, lim));
    EXPECT_EQ(pmqt::ToQtPoint(POINTL{kMax, kMin}, 100), QPoint(lim, lim));
    EXPECT_EQ(pmqt::DesktopPointToQt(POINTL{kMin, kMax}, desktop), QPoint(-lim - 100, -lim + 50));
}

// ---- choosing a display -------------------------------------------------------------------

class PlatformChoice : public ::testing::Test {
protected:
    // Saves the variables and clears them, so the display of the machine running the tests cannot
    // influence a case. An empty optional records "was not set", which differs from being set to
    // an empty string.
    void SetUp() override {
        for (const char* name : kVars) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Puts back what SetUp found; saved_[i] belongs to kVars[i] because SetUp filled it in that
    // order. Later tests in the same process would otherwise see the values of the last case.
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kVars); ++i) {
            if (saved_[i]) {
                ::setenv(kVars[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(kVars[i]);
            }
        }
    }
    // A variable the cases change has to be listed here, or its value outlives the test.
    static constexpr const char* kVars[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    std::vector<std::optional<std::string>> saved_;
};

// A requested platform is taken when it is usable; a list separated by semicolons is tried in
// order. Without a request, the display variables decide. On failure there is a reason of one
// line.
TEST_F(PlatformChoice, TakesTheFirstUsablePlatformOrGivesAReason) {
    struct Case {
        const char* qpa;
        const char* display;
        const char* wayland;
        bool ok;
        const char* platformOrReason;  // the platform, or a part of the reason
    };
    // The cases count on nothing answering at display :97 or at the Wayland path. In
    // "xcb;offscreen" the failing first entry is passed over for the second, and
    // "offscreen:fontengine=freetype" comes back with its options intact.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false, "weder DISPLAY noch WAYLAND_DISPLAY"},
        {"offscreen", nullptr, nullptr, true, "offscreen"},
        {"offscreen:fontengine=freetype", nullptr, nullptr, true, "offscreen:fontengine=freetype"},
        {"xcb", ":97", nullptr, false, "keine Verbindung zum X-Display :97"},
        {"xcb", nullptr, nullptr, false, "DISPLAY ist nicht gesetzt"},
        {"xcb;offscreen", ":97", nullptr, true, "offscreen"},
        {"nosuchplatform", nullptr, nullptr, false, "»nosuchplatform« ist nicht installiert"},
        {nullptr, ":97", nullptr, false, "keine Verbindung zum X-Display :97"},
        {nullptr, nullptr, "/nonexistent/wayland-97", false, "keine Verbindung zum Wayland-Display"},
    };
    for (const Case& c : cases) {
        // Each variable is either set or removed in each round, so nothing is left over from the
        // row before. This must happen before ChoosePlatform is called.
        c.qpa ? ::setenv("QT_QPA_PLATFORM", c.qpa, 1) : ::unsetenv("QT_QPA_PLATFORM");
        c.display ? ::setenv("DISPLAY", c.display, 1) : ::unsetenv("DISPLAY");
        c.wayland ? ::setenv("WAYLAND_DISPLAY", c.wayland, 1) : ::unsetenv("WAYLAND_DISPLAY");
        std::string platform;
        std::string why;
        const bool ok = pmqt::ChoosePlatform(&platform, &why);
        // Null becomes an empty string here, since a std::string must not be built from a null
        // pointer.
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + (c.qpa ? c.qpa : "") +
                     " DISPLAY=" + (c.display ? c.display : "") + " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : ""));
        ASSERT_EQ(ok, c.ok) << why;
        if (ok) {
            EXPECT_EQ(platform, c.platformOrReason);
        } else {
            // For a failure the table holds a fragment of the German message, so the wording
            // around it may change without breaking the test.
            EXPECT_NE(why.find(c.platformOrReason), std::string::npos) << why;
            EXPECT_EQ(why.find('\n'), std::string::npos) << "one line: " << why;
        }
    }
}

// ---- frames ----------------------------------------------------------------------------------

TEST_F(DriverTest, HiddenFrameShownAtPmPositionBecomesTopLevelWindow) {
    HWND client = 0;
    // The peer exists as soon as the frame is created, but it stays hidden until a call with
    // SWP_SHOW.
    HWND frame = Frame(&client, FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_TASKLIST | FCF_ICON);
    ASSERT_NE(frame, 0u);
    QWidget* peer = pmqt::PeerWidget(frame);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->isWindow());
    EXPECT_FALSE(peer->isVisible());

    ASSERT_TRUE(WinSetWindowPos(frame, 0, 80, 180, 270, 240, SWP_SIZE | SWP_MOVE | SWP_SHOW));
    Pump();
    const QRect desktop = pmqt::QtDriver::Desktop();
    EXPECT_TRUE(peer->isVisible());
    EXPECT_EQ(peer->windowTitle(), QString("Taskwart"));
    // The y position flips against the height of the desktop: at a height of 768, the top edge
    // lies 768 - 180 - 240 = 348 below the desktop's top.
    EXPECT_EQ(peer->geometry(), QRect(desktop.left() + 80, desktop.top() + desktop.height() - 180 - 240, 270, 240));
    EXPECT_FALSE(peer->windowIcon().isNull());
    EXPECT_TRUE(peer->windowFlags() & Qt::WindowMinimizeButtonHint);

    // The client fills the frame (the window manager draws the decorations).
    QWidget* clientPeer = pmqt::PeerWidget(client);
    ASSERT_NE(clientPeer, nullptr);
    EXPECT_EQ(clientPeer->parentWidget(), peer);
    EXPECT_EQ(clientPeer->geometry(), QRect(0, 0, 270, 240));
    EXPECT_TRUE(clientPeer->isVisible());

    // There is no Pump between these calls and the checks: title and visibility must have reached
    // the peer by the time the calls return.
    WinSetWindowText(frame, "Neu");
    EXPECT_EQ(peer->windowTitle(), QString("Neu"));
    WinShowWindow(frame, FALSE);
    EXPECT_FALSE(peer->isVisible());
}

TEST_F(DriverTest, ChildWindowsKeepTheirPmPlaceWhenTheParentChangesHeight) {
    HWND client = 0;
    HWND frame = Frame(&client);
    WinSetWindowPos(frame, 0, 10, 10, 200, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    // The child sits 10 above the client's lower edge. In a client 100 high, Qt sees its top at
    // 100 - 10 - 20 = 70.
    HWND child = WinCreateWindow(client, qttest::kRecordingClass, "", WS_VISIBLE, 5, 10, 50, 20, client, HWND_TOP, 7,
                                 nullptr, nullptr);
    QWidget* peer = pmqt::PeerWidget(child);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->geometry(), QRect(5, 100 - 10 - 20, 50, 20));
    // With SWP_SIZE alone the zero position is ignored. The parent grows by 60, so the child's Qt
    // top must move from 70 to 130 although nobody touched the child and its PM position is
    // unchanged.
    WinSetWindowPos(frame, 0, 0, 0, 200, 160, SWP_SIZE);
    EXPECT_EQ(peer->geometry(), QRect(5, 160 - 10 - 20, 50, 20));
}

TEST_F(DriverTest, CloseRequestPostsWmCloseAndLeavesTheWindowOpen) {
    HWND client = 0;
    HWND frame = Frame(&client);
    WinSetWindowPos(frame, 0, 50, 50, 200, 150, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QWidget* peer = pmqt::PeerWidget(frame);
    ASSERT_NE(peer, nullptr);
    // close() returns false because the peer refuses the close event. Whether the window goes away
    // is left to the client, which gets WM_CLOSE.
    EXPECT_FALSE(peer->close());  // as the window manager's close button does
    EXPECT_TRUE(peer->isVisible());
    // The message is posted, not sent, so it arrives only once the loop has run.
    ASSERT_TRUE(PumpUntil([&] { return Count(client, WM_CLOSE) == 1; }));
    EXPECT_TRUE(WinIsWindow(hab_, frame));
}

TEST_F(DriverTest, UserMoveAndResizeReachTheCoreAndTheClient) {
    HWND client = 0;
    HWND frame = Frame(&client);
    WinSetWindowPos(frame, 0, 80, 180, 270, 240, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    Pump();
    // Showing the frame has already logged messages; without clearing them, the count of WM_SIZE
    // below would include the first sizing.
    qttest::Log().clear();
    QWidget* peer = pmqt::PeerWidget(frame);
    const QRect desktop = pmqt::QtDriver::Desktop();
    // The window manager moves and sizes the window.
    peer->setGeometry(QRect(desktop.left() + 100, desktop.top() + 50, 300, 200));
    Pump();
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 100);
    // The Qt top of 50 and the height of 200 turn back into a distance from the bottom: on a
    // desktop 768 high, y is 518.
    EXPECT_EQ(swp.y, desktop.height() - 50 - 200);
    EXPECT_EQ(swp.cx, 300);
    EXPECT_EQ(swp.cy, 200);
    // Move and resize together must give the client a single WM_SIZE, with the new width in the
    // low half of mp2 and the height in the high half.
    ASSERT_EQ(Count(client, WM_SIZE), 1);
    for (const auto& r : qttest::Log()) {
        if (r.hwnd == client && r.msg == WM_SIZE) {
            EXPECT_EQ(SHORT1FROMMP(r.mp2), 300);
            EXPECT_EQ(SHORT2FROMMP(r.mp2), 200);
        }
    }
    // Nothing was sent back to the window system.
    EXPECT_EQ(peer->geometry(), QRect(desktop.left() + 100, desktop.top() + 50, 300, 200));
    EXPECT_EQ(pmqt::PeerWidget(client)->geometry(), QRect(0, 0, 300, 200));
}

TEST_F(DriverTest, SessionCommitSendsWmSaveApplicationToTheClient) {
    HWND client = 0;
    HWND frame = Frame(&client);
    WinShowWindow(frame, TRUE);
    // The count is checked without pumping: the client must have handled the message before
    // SaveApplicationState returns, since a session manager may end the process soon after.
    pmqt::CurrentQtDriver()->SaveApplicationState();
    EXPECT_EQ(Count(client, WM_SAVEAPPLICATION), 1);
}

TEST_F(DriverTest, WorkAreasAreTheScreensAvailableGeometryInDesktopCoordinates) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    // One element more than there are screens, so an area too many would still have room and show
    // up in the returned count.
    std::vector<RECTL> areas(screens.size() + 1);
    ASSERT_EQ(WinQueryWorkAreas(HWND_DESKTOP, areas.data(), static_cast<ULONG>(areas.size())),
              static_cast<ULONG>(screens.size()));
    // The origin of PM coordinates is the lower-left corner of the rectangle around all screens,
    // not that of the primary screen.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    for (int i = 0; i < screens.size(); ++i) {
        const QRect qt = screens[i]->availableGeometry();
        EXPECT_EQ(areas[i].xLeft, qt.left() - desktop.left());
        EXPECT_EQ(areas[i].xRight - areas[i].xLeft, qt.width());
        // QRect::bottom() is the last row inside, so + 1 gives the edge. With a desktop from 0 to
        // 767 and a panel taking the top 30 rows, yTop is 768 - 30 = 738.
        EXPECT_EQ(areas[i].yTop, desktop.bottom() + 1 - qt.top());
        EXPECT_EQ(areas[i].yTop - areas[i].yBottom, qt.height());
    }
}

TEST_F(DriverTest, SessionEndSavesAndEndsTheLoop) {
    HWND client = 0;
    HWND frame = Frame(&client);
    WinShowWindow(frame, TRUE);
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    QMSG qmsg{};
    // The save request must come out of the queue before WM_QUIT; in the reverse order the loop
    // would end with the client's state unsaved.
    ASSERT_TRUE(WinGetMsg(0, &qmsg, 0, 0, 0));
    EXPECT_EQ(qmsg.hwnd, client);
    EXPECT_EQ(qmsg.msg, WM_SAVEAPPLICATION);
    WinDispatchMsg(0, &qmsg);
    EXPECT_EQ(Count(client, WM_SAVEAPPLICATION), 1);
    EXPECT_FALSE(WinGetMsg(0, &qmsg, 0, 0, 0)) << "WM_QUIT follows";
}

TEST_F(DriverTest, DestroyedWindowLosesItsPeer) {
    HWND client = 0;
    HWND frame = Frame(&client);
    WinShowWindow(frame, TRUE);
    // QPointer turns null when its widget is deleted; a plain pointer would dangle and could not
    // be tested. The client's peer must go along with the frame's.
    QPointer<QWidget> peer = pmqt::PeerWidget(frame);
    QPointer<QWidget> clientPeer = pmqt::PeerWidget(client);
    ASSERT_TRUE(WinDestroyWindow(frame));
    Pump();
    EXPECT_TRUE(peer.isNull());
    EXPECT_TRUE(clientPeer.isNull());
    EXPECT_EQ(pmqt::PeerWidget(frame), nullptr);
}

// ---- loop integration -------------------------------------------------------------------------

TEST_F(DriverTest, PostFromAnotherThreadWakesTheWaitingLoop) {
    // Were the wake-up lost, WinGetMsg would block for good. The watchdog has to exist before the
    // wait begins, and its text names what hung.
    qttest::Watchdog watchdog("WinGetMsg waiting for a post from another thread");
    HWND client = 0;
    Frame(&client);
    std::thread poster([client] {
        // The delay lets the main thread reach its wait first. A message already queued would be
        // returned at once and would not exercise the wake-up.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        WinPostMsg(client, WM_USER + 5, MPFROMLONG(42), MPVOID);
    });
    QMSG qmsg{};
    // Blocks inside the driver's event processing until the post wakes it.
    ASSERT_TRUE(WinGetMsg(hab_, &qmsg, 0, 0, 0));
    // A std::thread must be joined before it is destroyed, or the program terminates.
    poster.join();
    EXPECT_EQ(qmsg.msg, WM_USER + 5);
    EXPECT_EQ(LONGFROMMP(qmsg.mp1), 42u);
}

TEST_F(DriverTest, TimerFiresWhileTheLoopWaitsInQt) {
    qttest::Watchdog watchdog("WinGetMsg waiting for a timer");
    HWND client = 0;
    Frame(&client);
    // Timer 9 is due after 30 milliseconds. Nothing is posted here, so the timer alone has to end
    // the wait.
    WinStartTimer(hab_, client, 9, 30);
    QMSG qmsg{};
    ASSERT_TRUE(WinGetMsg(hab_, &qmsg, 0, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_TIMER);
    WinStopTimer(hab_, client, 9);
}

// ---- pointer, screen, fonts ----------------------------------------------------------------------

TEST_F(DriverTest, WaitPointerOverridesTheCursorUntilTheArrowReturns) {
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    // The override must be removed, not covered with an arrow cursor, so that widgets show their
    // own cursors again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A dialog's icon is loaded anew each time the dialog opens: the images
// converted for destroyed pointers must not pile up.
TEST_F(DriverTest, ConvertedPointerImagesGoWithTheirPointers) {
    // Other pointers may already have converted images, so the test compares with this starting
    // count and not with zero.
    const int before = pmqt::ConvertedPointerImageCount();
    for (int i = 0; i < 20; ++i) {
        HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, 3);
        ASSERT_NE(icon, 0u);
        EXPECT_FALSE(pmqt::PointerPixmap(icon, 32).isNull());
        EXPECT_FALSE(pmqt::PointerPixmap(icon, 40).isNull());
        // Two sizes make two images. If destroying the pointer left them behind, the second round
        // would already find before + 4.
        EXPECT_EQ(pmqt::ConvertedPointerImageCount(), before + 2);
        ASSERT_TRUE(WinDestroyPointer(icon));
    }
    EXPECT_EQ(pmqt::ConvertedPointerImageCount(), before);
}

TEST_F(DriverTest, ScreenAndPointerInPmCoordinates) {
    const QRect desktop = pmqt::QtDriver::Desktop();
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), desktop.width());
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), desktop.height());
    QCursor::setPos(desktop.left() + 10, desktop.top() + 20);
    POINTL pt{};
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &pt));
    EXPECT_EQ(pt.x, 10);
    // A point names a pel, not an edge, hence the - 1: row 20 from the top of a desktop 768 high
    // is y 747.
    EXPECT_EQ(pt.y, desktop.height() - 1 - 20);
}

TEST_F(DriverTest, DialogFontIsAnEightPointHelveticaLikeFont) {
    // The bounds are wide because the font found, and so its exact size, depends on the machine.
    const SIZEL s = pmqt::CurrentQtDriver()->DialogFontSize();
    EXPECT_GT(s.cx, 2);
    EXPECT_LT(s.cx, 12);
    EXPECT_GT(s.cy, 6);
    EXPECT_LT(s.cy, 24);
}

// ---- help window ------------------------------------------------------------------------------------

TEST_F(DriverTest, HelpPanelOpensInAWindowWithTheInstanceTitle) {
    pmqt::ShowHelpPanel("Taskwart Hilfe", "Hauptfenster", "Die Liste zeigt die Tasks.");
    QWidget* help = pmqt::HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QString("Taskwart Hilfe"));
}

TEST_F(DriverTest, EscapeClosesTheHelpWindow) {
    pmqt::ShowHelpPanel("Taskwart Hilfe", "Hauptfenster", "Die Liste zeigt die Tasks.");
    QWidget* help = pmqt::HelpWindow();
    ASSERT_NE(help, nullptr);
    auto* text = help->findChild<QTextBrowser*>("panelText");
    ASSERT_NE(text, nullptr);
    // The key goes to the text browser and not to the window, because that is where the focus is
    // while reading. Escape must close the window from there too.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible()) << "Escape in the panel's text closes the window";

    // The same pointer is used again: closing hides the window and does not delete it.
    pmqt::ShowHelpPanel("Taskwart Hilfe", "Hauptfenster", "Die Liste zeigt die Tasks.");
    EXPECT_TRUE(help->isVisible()) << "the next help request shows it again";
    // A key meant for scrolling must not close the window.
    QTest::keyClick(text, Qt::Key_Down);
    EXPECT_TRUE(help->isVisible());
}

}  // namespace
