// Clicks by real input on an X server act on what the screen shows: in the
// detail view a click on the column headings, with rows scrolled under
// them, is a click on the background; and a click that reaches the program
// together with a resize, before it could draw the new layout, is a click
// on the picture the user saw (the new area shows no task yet).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/container.h"
#include "platform/qt/container_peer.h"
#include "platform/qt/qt_driver.h"
#include "pm/pmtest.h"
#include "program_fixture.h"
#include "shell/shared/globals.h"
#include "shell/shared/settings.h"
#include "shell/startup.h"
#include "support/watchdog.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

bool Xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
        ::pclose(f);
    }
    return out;
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return pred();
}

// Runs on the container's thread and returns its result.
template <typename T>
T OnListThread(const std::function<T()>& f) {
    T result{};
    pm::internal::RunOnWindowThread(hwndContainer, [&] { result = f(); });
    return result;
}

// What the list shows: its viewport on the screen, the heading height, the
// selected record and the popup that is open.
struct ListState {
    QRect viewport;  // root coordinates
    int heading = 0;
    ULONG records = 0;
    POINTL origin{};
    PRECORDCORE selected = nullptr;
    bool backgroundPopup = false;
    bool recordPopup = false;
    PRECORDCORE menuRecord = nullptr;
};

ListState State() {
    return OnListThread<ListState>([] {
        ListState s;
        auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
        auto* peer = dynamic_cast<pmqt::ContainerPeer*>(pmqt::PeerWidget(hwndContainer));
        if (cnr == nullptr || peer == nullptr) return s;
        QWidget* vp = peer->viewport();
        s.viewport = QRect(vp->mapToGlobal(QPoint(0, 0)), vp->size());
        s.heading = static_cast<int>(cnr->HeadingHeight());
        s.records = cnr->RecordCount();
        s.origin = cnr->Origin();
        s.selected = static_cast<PRECORDCORE>(
            WinSendMsg(hwndContainer, CM_QUERYRECORDEMPHASIS, MPFROMLONG(CMA_FIRST), MPFROMSHORT(CRA_SELECTED)));
        s.backgroundPopup = BackgroundPopupOpen != 0;
        s.recordPopup = RecordPopupOpen != 0;
        s.menuRecord = reinterpret_cast<PRECORDCORE>(MenuRecord);
        return s;
    });
}

// The record the current layout puts under a root point (what a hit test
// without regard to the screen would find).
PRECORDCORE LaidOutAt(QPoint root) {
    return OnListThread<PRECORDCORE>([root] {
        auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
        auto* peer = dynamic_cast<pmqt::ContainerPeer*>(pmqt::PeerWidget(hwndContainer));
        if (cnr == nullptr || peer == nullptr) return static_cast<PRECORDCORE>(nullptr);
        const POINTL pt = peer->ToWindow(peer->viewport()->mapFromGlobal(root));
        return cnr->RecordAt(cnr->WindowToWorkspace(pt));
    });
}

// The record a click at a root point would hit (the screen shows it there).
PRECORDCORE HitAt(QPoint root) {
    return OnListThread<PRECORDCORE>([root] {
        auto* peer = dynamic_cast<pmqt::ContainerPeer*>(pmqt::PeerWidget(hwndContainer));
        if (peer == nullptr) return static_cast<PRECORDCORE>(nullptr);
        return pm::internal::CnrRecordAtWindowPoint(hwndContainer,
                                                    peer->ToWindow(peer->viewport()->mapFromGlobal(root)));
    });
}

// A point in the first row below the headings.
QPoint FirstRow(const ListState& s) { return s.viewport.topLeft() + QPoint(60, s.heading + 6); }

std::string At(QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }

// Children that keep the process list long enough to fill a tall window.
class Sleepers {
public:
    explicit Sleepers(int n) {
        for (int i = 0; i < n; ++i) {
            pid_t pid = 0;
            char sleep[] = "sleep";
            char seconds[] = "300";
            char* argv[] = {sleep, seconds, nullptr};
            if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
        }
    }
    ~Sleepers() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

private:
    std::vector<pid_t> pids_;
};

class ClicksByInput : public x11test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(Xdotool("version")) << "xdotool is needed to play the user (apt-get install xdotool)";
        // Detail view of the process list, 500 x 300 near the upper left
        // corner; a refresh every 20 seconds.
        SettingsRecord stored{};
        stored.swp.x = 20;
        stored.swp.y = 1024 - 40 - 300;
        stored.swp.cx = 500;
        stored.swp.cy = 300;
        stored.ulView = 8;
        stored.ulDelay = 20;
        StoreSettings(stored);
    }

    // Runs the program while `user` plays the user; the failure it reports.
    std::string Run(const std::function<std::string()>& user) {
        std::string failure;
        std::thread player([&] {
            if (!WaitFor([] { return hwndContainer != 0 && State().records >= 40; }, 60s)) {
                failure = "the list never showed 40 processes";
            } else if (!WaitFor([] { return HitAt(FirstRow(State())) != nullptr; }, 30s)) {
                failure = "the list was never drawn";
            } else {
                failure = user();
            }
            Xdotool("key Escape");
            WinPostMsg(hwndClient, WM_QUIT, MPVOID, MPVOID);
        });
        int rc = -1;
        {
            testsupport::Watchdog watchdog("the click test's program run", 150);
            rc = TaskwartMain();
            player.join();
        }
        EXPECT_EQ(rc, 0);
        return failure;
    }

    // Waits until a popup menu is open; then closes it with Escape.
    // Gives the input (none: it was given already), then waits for a popup
    // menu and closes it again.
    static std::string PopupAfter(const std::string& input, ListState* seen) {
        if (!input.empty() && !Xdotool(input)) return "xdotool failed: " + input;
        if (!WaitFor(
                [seen] {
                    *seen = State();
                    return seen->backgroundPopup || seen->recordPopup;
                },
                20s)) {
            return "no popup menu opened within 20 s after: " + (input.empty() ? std::string("the click") : input);
        }
        Xdotool("key Escape");
        WaitFor([] { return !State().backgroundPopup && !State().recordPopup; }, 10s);
        return {};
    }

    Sleepers sleepers_{40};
};

TEST_F(ClicksByInput, HeadingsAreBackgroundWithRowsScrolledUnderThem) {
    ListState before, menu;
    PRECORDCORE underHeading = nullptr;
    const std::string failure = Run([&]() -> std::string {
        ListState s = State();
        const QPoint middle = s.viewport.center();
        if (!Xdotool("mousemove --sync " + At(middle) + " click --repeat 3 --delay 100 5")) return "xdotool failed";
        if (!WaitFor([&] { return State().origin.y != s.origin.y; }, 20s)) return "three wheel notches did not scroll";
        s = State();
        const QPoint heading = s.viewport.topLeft() + QPoint(60, s.heading / 2);
        // Drawn: the row just below the headings can be clicked.
        if (!WaitFor([&] { return HitAt(FirstRow(s)) != nullptr; }, 20s)) return "the scrolled list was never drawn";
        underHeading = LaidOutAt(heading);
        if (underHeading == nullptr) return "no row lies under the headings";
        before = State();
        // Left click, double click, then the right click that opens a menu.
        // The pause keeps the single click and the double click apart, as a
        // user's hand does; nothing else waits on time.
        if (!Xdotool("mousemove --sync " + At(heading) + " click 1 sleep 0.3 click --repeat 2 --delay 80 1"))
            return "xdotool failed";
        return PopupAfter("click 3", &menu);
    });
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(menu.selected, before.selected) << "a click on the headings selected a record";
    EXPECT_NE(menu.selected, underHeading);
    EXPECT_TRUE(menu.backgroundPopup) << "a right click on the headings did not open the background menu";
    EXPECT_FALSE(menu.recordPopup) << "a right click on the headings opened a task's menu";
    EXPECT_EQ(menu.menuRecord, nullptr);
}

TEST_F(ClicksByInput, RightClickRightAfterAnEnlargementIsOnTheBackground) {
    ListState menu;
    PRECORDCORE laidOut = nullptr;
    const std::string failure = Run([&]() -> std::string {
        const std::string window =
            Output("xdotool search --onlyvisible --pid " + std::to_string(::getpid()) + " --name '^Taskwart$'");
        if (window.empty()) return "our main window was not found";
        const std::string id = window.substr(0, window.find('\n'));
        const ListState small = State();
        // The program is kept busy (a loaded machine) while the window is
        // enlarged and the user clicks in the new area: both reach it in one go.
        std::mutex m;
        std::condition_variable cv;
        bool busy = false, release = false;
        std::thread worker([&] {
            pm::internal::RunOnWindowThread(hwndContainer, [&] {
                std::unique_lock lk(m);
                busy = true;
                cv.notify_all();
                cv.wait_for(lk, 30s, [&] { return release; });
            });
        });
        {
            std::unique_lock lk(m);
            cv.wait_for(lk, 30s, [&] { return busy; });
        }
        // 600 pels below the list's top, where the small window showed nothing.
        const QPoint click = small.viewport.topLeft() + QPoint(60, 600);
        const bool sent =
            Xdotool("windowsize --sync " + id + " 1100 850") && Xdotool("mousemove --sync " + At(click) + " click 3");
        {
            std::lock_guard lk(m);
            release = true;
        }
        cv.notify_all();
        worker.join();
        if (!sent) return "xdotool failed to enlarge the window and click";
        std::string error = PopupAfter("", &menu);
        if (!error.empty()) {
            const ListState now = State();
            error += " (clicked at " + At(click) + "; the list's viewport is now at " + At(now.viewport.topLeft()) +
                     ", " + std::to_string(now.viewport.width()) + " x " + std::to_string(now.viewport.height()) +
                     "; windows: " + window + ")";
        }
        laidOut = LaidOutAt(click);
        return error;
    });
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_NE(laidOut, nullptr) << "the enlarged list has no row where the test clicked; the test proves nothing";
    EXPECT_TRUE(menu.backgroundPopup) << "the click did not open the background menu";
    EXPECT_FALSE(menu.recordPopup) << "a click on space that showed no task opened a task's menu";
    EXPECT_EQ(menu.menuRecord, nullptr);
}

}  // namespace
