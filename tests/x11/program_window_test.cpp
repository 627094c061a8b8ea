// The program on a real X server through the Qt driver: its main window
// appears as a top-level window at the place the platform gives it, in the
// desktop's window list, and a close request from the window list ends the
// program through its own WM_CLOSE handling.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/container.h"
#include "platform/qt/qt_driver.h"
#include "pm/driver.h"
#include "pm/pmtest.h"
#include "shell/shared/globals.h"
#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/settings.h"
#include "shell/startup.h"
#include "support/watchdog.h"
#include "program_fixture.h"
#include "xcb_properties.h"
#include "tasklist/task_record.h"

// The X platform of Qt talks to the session bus through libdbus, which keeps
// a buffer for the life of the process; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace std::chrono_literals;

// The test's own X client: finds our window and plays the window list.
class Desktop {
public:
    Desktop() {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) {
            return;
        }
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        clientList_ = Atom("_NET_CLIENT_LIST");
        name_ = Atom("_NET_WM_NAME");
        pid_ = Atom("_NET_WM_PID");
        close_ = Atom("_NET_CLOSE_WINDOW");
    }
    ~Desktop() { xcb_disconnect(conn_); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Ok() const { return screen_ != nullptr; }
    int Width() const { return screen_->width_in_pixels; }
    int Height() const { return screen_->height_in_pixels; }

    // What any other client may ask of our window.
    void Resize(xcb_window_t w, std::uint32_t cx, std::uint32_t cy) {
        const std::uint32_t size[] = {cx, cy};
        xcb_configure_window(conn_, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(conn_);
    }

    // Our process's window titled `title`, or XCB_NONE.
    xcb_window_t Find(const std::string& title) {
        for (xcb_window_t w : Property32(screen_->root, clientList_, XCB_ATOM_WINDOW)) {
            std::vector<std::uint32_t> pid = Property32(w, pid_, XCB_ATOM_CARDINAL);
            if (!pid.empty() && pid[0] == static_cast<std::uint32_t>(::getpid()) && Text(w, name_) == title) {
                return w;
            }
        }
        return XCB_NONE;
    }

    // The window's inner area in root coordinates.
    bool Geometry(xcb_window_t w, int* x, int* y, int* cx, int* cy) {
        auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        auto* t =
            xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, w, screen_->root, 0, 0), nullptr);
        const bool ok = g && t;
        if (ok) {
            *x = t->dst_x;
            *y = t->dst_y;
            *cx = g->width;
            *cy = g->height;
        }
        std::free(g);
        std::free(t);
        return ok;
    }

    // Asks for a new size, as xdotool's windowsize does; the window
    // manager decides what the window gets.
    void Resize(xcb_window_t w, int cx, int cy) {
        const std::uint32_t size[] = {static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy)};
        xcb_configure_window(conn_, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(conn_);
    }

    // What a pager does when the user closes a window from its list.
    void RequestClose(xcb_window_t w) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = close_;
        // No timestamp and no source indication, as simple pagers send it
        // (openbox ignores a pager's request without a real timestamp).
        ev.data.data32[0] = XCB_CURRENT_TIME;
        ev.data.data32[1] = 0;
        xcb_send_event(conn_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(conn_);
    }

private:
    xcb_atom_t Atom(const char* name) { return x11test::InternAtom(conn_, name); }
    std::vector<std::uint32_t> Property32(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
        return x11test::Property32(conn_, w, prop, type);
    }
    std::string Text(xcb_window_t w, xcb_atom_t prop) { return x11test::PropertyText(conn_, w, prop); }

    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t clientList_ = XCB_NONE, name_ = XCB_NONE, pid_ = XCB_NONE, close_ = XCB_NONE;
};

using testsupport::Watchdog;

// The records the program's list holds (asked across threads), 0 before it has one.
ULONG ListedRecords() {
    CNRINFO info{};
    const HWND cnr = hwndContainer;
    if (cnr == 0 || !WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info))) return 0;
    return info.cRecords;
}

// Starts the program on the X server with a fresh profile and plays its
// user from a second thread.
class ProgramWindow : public x11test::ProgramTest {
protected:
    // Runs the program until it ends; `user` runs beside it on its own
    // thread and gets the program's window once it is listed (or XCB_NONE).
    int Run(const std::function<bool(Desktop&, xcb_window_t)>& ready,
            const std::function<void(Desktop&, xcb_window_t)>& user) {
        std::thread thread([&] {
            Desktop mine;
            xcb_window_t w = XCB_NONE;
            // Generous: a loaded machine with thousands of processes, in a
            // sanitizer build too (a test may wait for the first list).
            const auto deadline = std::chrono::steady_clock::now() + 90s;
            while (std::chrono::steady_clock::now() < deadline) {
                w = mine.Find("Taskwart");
                if (w != XCB_NONE && ready(mine, w)) break;
                std::this_thread::sleep_for(50ms);
            }
            found_ = w != XCB_NONE;
            // The first refresh has listed something: the program itself, at least.
            const auto listed = std::chrono::steady_clock::now() + 30s;
            while (found_ && ListedRecords() == 0 && std::chrono::steady_clock::now() < listed)
                std::this_thread::sleep_for(20ms);
            firstRefresh_ = found_ && ListedRecords() > 0;
            user(mine, w);
            CloseFromWindowList(mine, w);
        });
        int rc = -1;
        {
            // Only if even the WM_QUIT after the close deadline is not taken.
            Watchdog watchdog("the program's loop ending after a close request", 240);
            rc = TaskwartMain();
            ended_ = true;
        }
        thread.join();
        EXPECT_TRUE(!found_ || firstRefresh_) << "the list held no record within 30 s of the window";
        return rc;
    }

    // What the user does in the window list; asked again while the window
    // manager may still be taking the window in.
    void CloseFromWindowList(Desktop& desktop, xcb_window_t w) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (w != XCB_NONE && !ended_ && std::chrono::steady_clock::now() < deadline) {
            desktop.RequestClose(w);
            for (int i = 0; i < 10 && !ended_; ++i) std::this_thread::sleep_for(50ms);
        }
        if (!ended_) {
            closedFromList_ = false;
            // Ends an open question too, so that the test fails with its
            // message rather than by the watchdog.
            pm::EndSession();
        }
    }

    std::atomic<bool> found_{false};
    std::atomic<bool> firstRefresh_{false};
    std::atomic<bool> closedFromList_{true};
    std::atomic<bool> ended_{false};
};

TEST_F(ProgramWindow, MainWindowShowsAtItsPlaceAndClosesFromTheWindowList) {
    Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << "cannot connect to the X server";
    int x = -1, y = -1, cx = -1, cy = -1;
    const int rc =
        Run([&](Desktop& d, xcb_window_t w) { return d.Geometry(w, &x, &y, &cx, &cy) && cx == 270 && cy == 240; },
            [](Desktop&, xcb_window_t) {});
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(found_) << "no window titled Taskwart in _NET_CLIENT_LIST within 90 s";
    EXPECT_TRUE(closedFromList_) << "the close request from the window list did not end the program";
    // The default place: x 80, y 180 (lower-left origin), 270 x 240.
    EXPECT_EQ(cx, 270);
    EXPECT_EQ(cy, 240);
    EXPECT_EQ(x, 80);
    EXPECT_EQ(y, desktop.Height() - 180 - 240);
}

// A stored size too small to use opens at the smallest size, and the
// window manager keeps the user's sizing above it.
TEST_F(ProgramWindow, TheWindowNeverGetsSmallerThanItsSmallestSize) {
    SettingsRecord stored{};
    stored.swp.x = 80;
    stored.swp.y = 180;
    stored.swp.cx = 30;
    stored.swp.cy = 20;
    stored.ulDelay = kDefaultDelay;
    StoreSettings(stored);
    Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << "cannot connect to the X server";
    int opened[2] = {-1, -1}, larger[2] = {-1, -1}, shrunk[2] = {-1, -1};
    const auto waitFor = [](Desktop& d, xcb_window_t w, int* size, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        int x = 0, y = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (d.Geometry(w, &x, &y, &size[0], &size[1]) && done()) return;
            std::this_thread::sleep_for(50ms);
        }
    };
    const int rc = Run(
        [&](Desktop& d, xcb_window_t w) {
            int x = 0, y = 0;
            return d.Geometry(w, &x, &y, &opened[0], &opened[1]) && opened[0] > 1;
        },
        [&](Desktop& d, xcb_window_t w) {
            d.Resize(w, 400, 300);
            waitFor(d, w, larger, [&] { return larger[0] == 400 && larger[1] == 300; });
            d.Resize(w, 40, 30);
            waitFor(d, w, shrunk, [&] { return shrunk[0] != 400 || shrunk[1] != 300; });
        });
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(found_) << "no window titled Taskwart in _NET_CLIENT_LIST within 90 s";
    EXPECT_EQ(opened[0], 200);
    EXPECT_EQ(opened[1], 110);
    EXPECT_EQ(larger[0], 400) << "the window manager did not size the window to 400 x 300";
    EXPECT_EQ(larger[1], 300);
    EXPECT_EQ(shrunk[0], 200) << "asked for 40 x 30";
    EXPECT_EQ(shrunk[1], 110);
}

// The window manager's close request while the program waits on the user:
// a question (the Exit confirmation, an application-modal box) or the
// background popup menu. The program still ends, with exit code 0, without
// anybody answering.
class CloseWhileOpen : public ProgramWindow {
protected:
    void CloseWith(const char* what, ULONG msg, MPARAM mp1, MPARAM mp2, bool (*isOpen)()) {
        Desktop desktop;
        ASSERT_TRUE(desktop.Ok()) << "cannot connect to the X server";
        std::atomic<bool> opened{false};
        const int rc = Run([](Desktop&, xcb_window_t) { return true; },
                           [&](Desktop&, xcb_window_t) {
                               WinPostMsg(hwndClient, msg, mp1, mp2);
                               // Asked on the program's thread, which serves it inside the box's loop too.
                               const auto deadline = std::chrono::steady_clock::now() + 30s;
                               while (!opened && std::chrono::steady_clock::now() < deadline) {
                                   pm::internal::RunOnWindowThread(hwndClient, [&] { opened = isOpen(); });
                                   if (!opened) std::this_thread::sleep_for(50ms);
                               }
                           });
        EXPECT_EQ(rc, 0);
        ASSERT_TRUE(found_) << "no window titled Taskwart in _NET_CLIENT_LIST within 90 s";
        EXPECT_TRUE(opened) << "the " << what << " did not open within 30 s";
        EXPECT_TRUE(closedFromList_) << "the close request did not end the program within 30 s while the " << what
                                     << " was open";
    }
};

TEST_F(CloseWhileOpen, AQuestionIsOpen) {
    CloseWith("Exit confirmation box", WM_COMMAND, MPFROMSHORT(IDM_EXIT), MPFROM2SHORT(CMDSRC_MENU, TRUE),
              [] { return QApplication::activeModalWidget() != nullptr; });
}

TEST_F(CloseWhileOpen, APopupMenuIsOpen) {
    CloseWith("background popup menu", WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_CONTEXTMENU), MPVOID,
              [] { return QApplication::activePopupWidget() != nullptr; });
}

// Notes the window manager's WM_DELETE_WINDOW as the program's thread takes it.
class DeleteWindowWatch : public QAbstractNativeEventFilter {
public:
    DeleteWindowWatch() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* conn = x11 ? x11->connection() : nullptr) {
            protocols_ = x11test::InternAtom(conn, "WM_PROTOCOLS");
            delete_ = x11test::InternAtom(conn, "WM_DELETE_WINDOW");
        }
        qApp->installNativeEventFilter(this);
    }
    ~DeleteWindowWatch() override { qApp->removeNativeEventFilter(this); }
    DeleteWindowWatch(const DeleteWindowWatch&) = delete;
    DeleteWindowWatch& operator=(const DeleteWindowWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            seen = seen || (client->type == protocols_ && client->data.data32[0] == delete_);
        }
        return false;
    }
    bool seen = false;

private:
    xcb_atom_t protocols_ = XCB_NONE, delete_ = XCB_NONE;
};

// A program lagging behind its input takes the close request while the
// command that asks the question is still queued: the box opens after the
// request and must end with it. The request is sent once only here.
TEST_F(CloseWhileOpen, AQuestionQueuedBeforeTheRequestOpensAfterIt) {
    bool deleteSeen = false;
    bool endedByOneRequest = false;
    const int rc =
        Run([](Desktop&, xcb_window_t) { return true; },
            [&](Desktop& desktop, xcb_window_t w) {
                pm::internal::RunOnWindowThread(hwndClient, [&] {
                    WinPostMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_EXIT), MPFROM2SHORT(CMDSRC_MENU, TRUE));
                    DeleteWindowWatch watch;
                    desktop.RequestClose(w);
                    const auto deadline = std::chrono::steady_clock::now() + 30s;
                    while (!watch.seen && std::chrono::steady_clock::now() < deadline) {
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                    }
                    deleteSeen = watch.seen;
                    QCoreApplication::processEvents();  // the close event Qt made of it
                });
                const auto deadline = std::chrono::steady_clock::now() + 30s;
                while (!ended_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
                endedByOneRequest = ended_;
            });
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(found_) << "no window titled Taskwart in _NET_CLIENT_LIST within 90 s";
    ASSERT_TRUE(deleteSeen) << "the window manager sent no WM_DELETE_WINDOW within 30 s";
    EXPECT_TRUE(endedByOneRequest) << "one close request did not end the program within 30 s when the Exit "
                                      "confirmation box opened after it";
}

// A stored detail view: the window opens in it, with the six column
// headings, and lists this test's own process on screen.
TEST_F(ProgramWindow, StoredDetailViewListsOwnProcessUnderTheSixHeadings) {
    SettingsRecord stored{};
    stored.ulView = 8;
    stored.ulDelay = 5;
    StoreSettings(stored);

    bool shown = false;
    bool detail = false;
    bool ownProcessVisible = false;
    std::vector<std::string> headings;
    const ULONG self = static_cast<ULONG>(::getpid());
    // The window comes before the first list is complete: ready once it
    // lists this process.
    auto listed = [self](Desktop&, xcb_window_t) {
        bool found = false;
        if (hwndContainer == 0) return false;
        pm::internal::RunOnWindowThread(hwndContainer, [&] {
            auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
            for (PRECORDCORE r = cnr != nullptr ? cnr->FirstRecord() : nullptr; r != nullptr && !found;
                 r = cnr->NextRecord(r)) {
                found = reinterpret_cast<const TaskRecord*>(r)->ulPid == self;
            }
        });
        return found;
    };
    const int rc = Run(listed, [&](Desktop&, xcb_window_t) {
        // Look at the container on its own thread, as the driver does.
        pm::internal::RunOnWindowThread(hwndContainer, [&] {
            QWidget* peer = pmqt::PeerWidget(hwndContainer);
            shown = peer != nullptr && peer->isVisible();
            auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
            if (cnr == nullptr) return;
            detail = cnr->View() == pm::internal::CnrView::Detail;
            for (const FIELDINFO* field : cnr->Columns()) {
                headings.push_back(pm::internal::Container::TitleText(*field));
            }
            // Scroll to our record's row and check it lies in the window.
            for (PRECORDCORE r = cnr->FirstRecord(); r != nullptr; r = cnr->NextRecord(r)) {
                pm::internal::CnrRecordLayout layout;
                if (reinterpret_cast<const TaskRecord*>(r)->ulPid != self || !cnr->RecordLayout(r, &layout)) continue;
                const SIZEL size = cnr->WindowSize();
                cnr->ScrollTo(POINTL{0, layout.bounds.yBottom - size.cy / 2});
                const POINTL origin = cnr->Origin();
                const RECTL visible{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
                cnr->RecordsInRect(visible, [&](const pm::internal::CnrRecordLayout& seen) {
                    ownProcessVisible = ownProcessVisible || seen.record == r;
                    return !ownProcessVisible;
                });
            }
        });
    });
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(found_) << "no window titled Taskwart in _NET_CLIENT_LIST within 90 s";
    EXPECT_TRUE(shown);
    EXPECT_TRUE(detail);
    EXPECT_EQ(headings, (std::vector<std::string>{"Icon", "Name", "Module", "Priorität", "PID", "Threads"}));
    EXPECT_TRUE(ownProcessVisible) << "this test's process is not listed in the visible window";
}

// Another client asks for a window far larger than any screen (the
// protocol allows up to 65535 x 65535): the window stays within twice the
// screen, as the X server and the core see it, so nothing is drawn or kept
// at the size asked, and the close is as quick as ever.
TEST_F(ProgramWindow, AnotherClientCannotMakeTheWindowLargerThanTwiceTheScreen) {
    Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << "cannot connect to the X server";
    const int maxCx = 2 * desktop.Width(), maxCy = 2 * desktop.Height();
    int cx = -1, cy = -1;
    SWP core{};
    const int rc = Run(
        [](Desktop& d, xcb_window_t w) {
            int x, y, cx0, cy0;
            return d.Geometry(w, &x, &y, &cx0, &cy0) && cx0 == 270 && cy0 == 240;
        },
        [&](Desktop& d, xcb_window_t w) {
            d.Resize(w, 8000, 6000);
            // Until the window has taken a new size and the core has heard of it.
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            int x, y;
            while (std::chrono::steady_clock::now() < deadline) {
                pm::internal::RunOnWindowThread(hwndFrame, [&] { WinQueryWindowPos(hwndFrame, &core); });
                if (d.Geometry(w, &x, &y, &cx, &cy) && cx != 270 && core.cx == cx && core.cy == cy) break;
                std::this_thread::sleep_for(50ms);
            }
        });
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(found_) << "no window titled Taskwart in _NET_CLIENT_LIST within 90 s";
    ASSERT_NE(cx, 270) << "the window did not take any new size within 30 s";
    EXPECT_LE(cx, maxCx);
    EXPECT_LE(cy, maxCy);
    EXPECT_GT(cx, desktop.Width()) << "a size up to the bound is granted";
    EXPECT_EQ(core.cx, cx) << "the core has the window's size";
    EXPECT_EQ(core.cy, cy);
}

}  // namespace
