// A drag by real input on an X server: in icon view a record dragged with
// button 2 by 30 pels right and 10 down is drawn there, and a drop on
// another record is refused. The list is the desktop's window list (our
// window and one of the test's), which no refresh rearranges.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/container.h"
#include "platform/core/drag_session.h"
#include "platform/qt/container_peer.h"
#include "platform/qt/qt_driver.h"
#include "pm/pmtest.h"
#include "shell/shared/globals.h"
#include "shell/resources/register_resources.h"
#include "shell/shared/settings.h"
#include "shell/startup.h"
#include "support/watchdog.h"

#include "program_fixture.h"

namespace {

using namespace std::chrono_literals;

// A window of another program in the window list, and the screen's pixels.
class XClient {
public:
    XClient() {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    }
    ~XClient() { xcb_disconnect(conn_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool Ok() const { return screen_ != nullptr; }

    void ShowWindow(const char* title, int x, int y) {
        const xcb_window_t w = xcb_generate_id(conn_);
        const std::uint32_t values[] = {screen_->white_pixel};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, x, y, 160, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, std::strlen(title),
                            title);
        xcb_map_window(conn_, w);
        xcb_flush(conn_);
    }

    // The pixels of a root rectangle (32 bits each), empty on failure.
    std::vector<std::uint32_t> Pixels(int x, int y, int cx, int cy) {
        std::vector<std::uint32_t> out;
        auto* r = xcb_get_image_reply(
            conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, x, y, cx, cy, ~0u), nullptr);
        if (r && r->depth == 24 && xcb_get_image_data_length(r) == cx * cy * 4) {
            auto* p = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r));
            for (int i = 0; i < cx * cy; ++i) out.push_back(p[i] & 0xFFFFFFu);
        }
        std::free(r);
        return out;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

struct Icon {
    PRECORDCORE record = nullptr;
    POINTL ptlIcon{};
    QRect root;             // the icon's rectangle on the screen
    bool dropFree = false;  // 30 right and 10 down of its upper right corner is empty space
};

// What the container shows, read on its own thread.
std::vector<Icon> Icons() {
    std::vector<Icon> icons;
    pm::internal::RunOnWindowThread(hwndContainer, [&] {
        auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
        auto* peer = dynamic_cast<pmqt::ContainerPeer*>(pmqt::PeerWidget(hwndContainer));
        if (cnr == nullptr || peer == nullptr) return;
        const SIZEL size = cnr->WindowSize();
        for (PRECORDCORE r = cnr->FirstRecord(); r != nullptr; r = cnr->NextRecord(r)) {
            pm::internal::CnrRecordLayout l;
            if (!cnr->RecordLayout(r, &l)) continue;
            const RECTL w = cnr->WorkspaceToWindow(l.icon);
            const QRect vp = peer->ToViewport(w);
            Icon icon{r, r->ptlIcon, QRect(peer->viewport()->mapToGlobal(vp.topLeft()), vp.size())};
            const POINTL drop{w.xRight - 4 + 30, w.yTop - 4 - 10};
            icon.dropFree =
                drop.x + 32 < size.cx && w.yBottom - 10 > 0 && cnr->RecordAt(cnr->WindowToWorkspace(drop)) == nullptr;
            icons.push_back(icon);
        }
    });
    return icons;
}

// The drag of the last press has ended (or never began).
bool DragOver() {
    bool running = true;
    pm::internal::RunOnWindowThread(hwndContainer, [&] { running = pm::internal::DragRunning(); });
    return !running;
}

bool Xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

bool WaitFor(const std::function<bool()>& pred, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return pred();
}

// Button 2 pressed at `from` and moved past the drag distance; once the
// drag runs, moved to `to` and released there. The events need no pauses
// between them (the drag begins while the move is handled, the release
// carries its own point); only the release waits for the drag to run.
// Empty, or what went wrong.
std::string DragWithButton2(QPoint from, QPoint to) {
    const auto xy = [](QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); };
    const QPoint past(QApplication::startDragDistance() + 1, 0);
    if (!Xdotool("mousemove --sync " + xy(from) + " mousedown 3 mousemove --sync " + xy(from + past))) {
        return "xdotool failed to press button 2 and move";
    }
    if (!WaitFor([] { return !DragOver(); }, 20s)) {
        Xdotool("mouseup 3");
        return "no drag began within 20 s of the press and move";
    }
    if (!Xdotool("mousemove --sync " + xy(to) + " mouseup 3")) return "xdotool failed to move and release";
    return {};
}

// Every icon is on the screen: its rectangle shows more than one colour,
// the same in two looks in a row (the window manager has placed the window
// and the list has been painted).
bool IconsDrawn(XClient& x, std::vector<Icon>* icons, std::vector<std::vector<std::uint32_t>>* lastLook) {
    *icons = Icons();
    std::vector<std::vector<std::uint32_t>> look;
    for (const Icon& i : *icons) {
        look.push_back(x.Pixels(i.root.x(), i.root.y(), i.root.width(), i.root.height()));
        const auto& p = look.back();
        if (p.empty() || std::all_of(p.begin(), p.end(), [&](std::uint32_t c) { return c == p.front(); })) return false;
    }
    const bool steady = !icons->empty() && look == *lastLook;
    *lastLook = std::move(look);
    return steady;
}

class DragByInput : public x11test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(Xdotool("version")) << "xdotool is needed to play the user (apt-get install xdotool)";
        // Icon view of the window list, refreshed every 2 seconds.
        SettingsRecord stored{};
        stored.ulView = 4;
        stored.ulDelay = 2;
        stored.fSwitchList = 1;
        StoreSettings(stored);
    }
};

TEST_F(DragByInput, RecordDraggedOnEmptySpaceIsDrawnThereAndNotOnAnotherRecord) {
    XClient x;
    ASSERT_TRUE(x.Ok()) << "cannot connect to the X server";
    x.ShowWindow("Ziel des Tests", 700, 100);

    std::string failure;
    Icon before, after, target;
    std::vector<std::uint32_t> iconPixels, oldPlacePixels;
    bool refusedKeptPlace = false, drawnThere = false;
    std::atomic<bool> ended{false};
    std::thread user([&] {
        auto fail = [&](const std::string& why) { failure = why; };
        // The program lists both windows once its frame is up and a refresh ran.
        if (!WaitFor([] { return hwndContainer != 0 && Icons().size() >= 2; }, 40s)) {
            return fail("the container never listed two windows (ours and the test's)");
        }
        std::vector<Icon> icons;
        std::vector<std::vector<std::uint32_t>> look;
        if (!WaitFor([&] { return IconsDrawn(x, &icons, &look); }, 20s)) {
            return fail("the listed icons were not drawn on the screen within 20 s");
        }
        for (const Icon& i : icons) {
            if (i.dropFree && before.record == nullptr) before = i;
        }
        if (before.record == nullptr) return fail("no record has empty space 30 pels right and 10 down of it");
        for (const Icon& i : icons) {
            if (i.record != before.record) target = i;
        }
        iconPixels = x.Pixels(before.root.x(), before.root.y(), before.root.width(), before.root.height());

        // Onto the other record: refused, nothing moves.
        if (const std::string why = DragWithButton2(before.root.center(), target.root.center()); !why.empty()) {
            return fail("onto the other record: " + why);
        }
        if (!WaitFor([&] { return DragRecord != nullptr && DragOver(); }, 20s)) {
            return fail("the drag onto the other record did not begin and end");
        }
        for (const Icon& i : Icons()) {
            if (i.record == before.record) {
                refusedKeptPlace = i.ptlIcon.x == before.ptlIcon.x && i.ptlIcon.y == before.ptlIcon.y;
            }
        }

        // 30 pels right and 10 down from near the icon's upper right corner.
        const QPoint from = before.root.topRight() + QPoint(-3, 3);
        const QRect moved = before.root.translated(30, 10);
        oldPlacePixels = x.Pixels(moved.x(), moved.y(), moved.width(), moved.height());
        if (const std::string why = DragWithButton2(from, from + QPoint(30, 10)); !why.empty()) {
            return fail("onto empty space: " + why);
        }
        WaitFor(
            [&] {
                for (const Icon& i : Icons()) {
                    if (i.record == before.record) after = i;
                }
                return after.ptlIcon.x != before.ptlIcon.x && DragOver();
            },
            20s);
        drawnThere =
            WaitFor([&] { return x.Pixels(moved.x(), moved.y(), moved.width(), moved.height()) == iconPixels; }, 15s);
    });
    int rc = -1;
    {
        testsupport::Watchdog watchdog("the drag test's program run", 110);
        std::thread closer([&] {
            user.join();
            WinPostMsg(hwndClient, WM_QUIT, MPVOID, MPVOID);
            ended = true;
        });
        rc = TaskwartMain();
        closer.join();
    }
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_TRUE(refusedKeptPlace) << "a drop on another record moved the icon";
    EXPECT_EQ(after.ptlIcon.x, before.ptlIcon.x + 30) << "the icon did not move 30 pels right";
    EXPECT_EQ(after.ptlIcon.y, before.ptlIcon.y - 10) << "the icon did not move 10 pels down";
    EXPECT_NE(oldPlacePixels, iconPixels) << "the new place showed the icon before the drag";
    EXPECT_TRUE(drawnThere) << "the icon is not drawn at its new place";
}

// The list's viewport on the screen.
QRect ListViewport() {
    QRect r;
    pm::internal::RunOnWindowThread(hwndContainer, [&] {
        if (auto* peer = dynamic_cast<pmqt::ContainerPeer*>(pmqt::PeerWidget(hwndContainer))) {
            r = QRect(peer->viewport()->mapToGlobal(QPoint(0, 0)), peer->viewport()->size());
        }
    });
    return r;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
        ::pclose(f);
    }
    return out;
}

// A drop near the lower right corner makes the scroll bars appear, and the
// window is then made 20 pels wider and higher: the dropped icon, and every
// other, stays where the user saw it.
TEST_F(DragByInput, DropNearTheLowerRightEdgeKeepsItsPlaceThroughScrollBarsAndAResize) {
    XClient x;
    ASSERT_TRUE(x.Ok()) << "cannot connect to the X server";
    x.ShowWindow("Ziel des Tests", 700, 100);

    std::string failure;
    std::vector<Icon> dropped, resized;
    std::thread user([&] {
        auto fail = [&](const std::string& why) { failure = why; };
        if (!WaitFor([] { return hwndContainer != 0 && Icons().size() >= 2; }, 40s)) {
            return fail("the container never listed two windows (ours and the test's)");
        }
        std::vector<Icon> icons;
        std::vector<std::vector<std::uint32_t>> look;
        if (!WaitFor([&] { return IconsDrawn(x, &icons, &look); }, 20s)) {
            return fail("the listed icons were not drawn on the screen within 20 s");
        }
        const Icon before = icons.front();
        const QRect vp = ListViewport();
        const QPoint to = vp.bottomRight() - QPoint(30, 12);
        if (const std::string why = DragWithButton2(before.root.center(), to); !why.empty()) return fail(why);
        if (!WaitFor(
                [&] {
                    dropped = Icons();
                    return dropped.front().ptlIcon.x != before.ptlIcon.x && DragOver();
                },
                20s)) {
            return fail("the drop near the lower right corner did not move the icon");
        }
        const std::string window = Shell("xdotool search --onlyvisible --pid " + std::to_string(::getpid()) +
                                         " --name '^Taskwart$' | head -1");
        if (window.empty()) return fail("our main window was not found");
        const std::string id = window.substr(0, window.find('\n'));
        const std::string size = "$(xdotool getwindowgeometry --shell " + id + " | sed -n 's/^WIDTH=//p') $(xdotool " +
                                 "getwindowgeometry --shell " + id + " | sed -n 's/^HEIGHT=//p')";
        if (std::system(
                ("set -- " + size + "; xdotool windowsize --sync " + id + " $(($1 + 20)) $(($2 + 20)) >/dev/null 2>&1")
                    .c_str()) != 0) {
            return fail("xdotool could not resize the window");
        }
        // Laid out and drawn for the new size.
        WaitFor([&] { return ListViewport().height() > vp.height() + 10; }, 20s);
        WaitFor(
            [&] {
                resized = Icons();
                return resized.size() == dropped.size() && resized.front().root == dropped.front().root;
            },
            10s);
    });
    {
        testsupport::Watchdog watchdog("the drop-and-resize test's program run", 110);
        std::thread closer([&] {
            user.join();
            WinPostMsg(hwndClient, WM_QUIT, MPVOID, MPVOID);
        });
        EXPECT_EQ(TaskwartMain(), 0);
        closer.join();
    }
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(resized.size(), dropped.size());
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        EXPECT_EQ(resized[i].root, dropped[i].root)
            << "icon " << i << " moved from " << dropped[i].root.x() << "," << dropped[i].root.y() << " to "
            << resized[i].root.x() << "," << resized[i].root.y() << (i == 0 ? " (the dropped one)" : "");
    }
}

}  // namespace
