// The switch list against a real X server with a window manager: windows
// that the test creates itself appear with their titles and process ids,
// and can be activated and asked to close through their handles.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_driver.h"
#include "pm/driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "pm/services.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWatchdog = 60s;  // a loaded machine may take long; failing is graceful

// Polls pred until it holds; false after the watchdog.
bool WaitFor(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct WindowSpec {
    std::string netName;  // _NET_WM_NAME, UTF-8
    std::string wmName;   // WM_NAME, Latin-1
    std::uint32_t pid;    // _NET_WM_PID, 0: none
    std::string machine;  // WM_CLIENT_MACHINE
    bool skipTaskbar = false;
    bool ours = false;          // one of this program's windows, as the display driver reports them
    bool compoundText = false;  // WM_NAME in COMPOUND_TEXT instead of Latin-1
};

// The test's own X client.
class XClient {
public:
    XClient() {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        for (const char* name :
             {"_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_CLIENT_LIST",
              "_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "COMPOUND_TEXT"}) {
            auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::strlen(name), name), nullptr);
            atoms_.push_back(r ? r->atom : XCB_NONE);
            std::free(r);
        }
    }
    ~XClient() {
        if (conn_) xcb_disconnect(conn_);
    }
    bool ok() const { return conn_ && !xcb_connection_has_error(conn_); }

    xcb_window_t Create(const WindowSpec& spec) {
        xcb_window_t w = xcb_generate_id(conn_);
        const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
        if (!spec.netName.empty()) Set(w, Atom(kNetWmName), Atom(kUtf8), 8, spec.netName.size(), spec.netName.data());
        if (!spec.wmName.empty()) {
            const xcb_atom_t type = spec.compoundText ? Atom(kCompoundText) : xcb_atom_t{XCB_ATOM_STRING};
            Set(w, XCB_ATOM_WM_NAME, type, 8, spec.wmName.size(), spec.wmName.data());
        }
        if (spec.pid) Set(w, Atom(kNetWmPid), XCB_ATOM_CARDINAL, 32, 1, &spec.pid);
        Set(w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, spec.machine.size(), spec.machine.data());
        xcb_atom_t protocols[] = {Atom(kDeleteWindow)};
        Set(w, Atom(kProtocols), XCB_ATOM_ATOM, 32, 1, protocols);
        if (spec.skipTaskbar) {
            xcb_atom_t state[] = {Atom(kSkipTaskbar)};
            Set(w, Atom(kState), XCB_ATOM_ATOM, 32, 1, state);
        }
        xcb_map_window(conn_, w);
        xcb_flush(conn_);
        return w;
    }

    void Destroy(xcb_window_t w) {
        xcb_destroy_window(conn_, w);
        xcb_flush(conn_);
    }

    std::vector<xcb_window_t> RootWindows(int atom) {
        auto* r = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, root_, Atom(atom), XCB_ATOM_WINDOW, 0, 1024),
                                         nullptr);
        std::vector<xcb_window_t> out;
        if (r && r->format == 32) {
            auto* w = static_cast<xcb_window_t*>(xcb_get_property_value(r));
            out.assign(w, w + r->value_len);
        }
        std::free(r);
        return out;
    }
    bool Listed(xcb_window_t w) {
        auto list = RootWindows(kClientList);
        return std::find(list.begin(), list.end(), w) != list.end();
    }
    xcb_window_t Active() {
        auto list = RootWindows(kActiveWindow);
        return list.empty() ? XCB_NONE : list[0];
    }
    // True once the window manager has passed WM_DELETE_WINDOW to w.
    bool ReceivedDelete(xcb_window_t w) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (cm->window == w && cm->type == Atom(kProtocols) && cm->data.data32[0] == Atom(kDeleteWindow))
                    deleted_.push_back(w);
            }
            std::free(e);
        }
        return std::find(deleted_.begin(), deleted_.end(), w) != deleted_.end();
    }

    enum {
        kNetWmName,
        kUtf8,
        kNetWmPid,
        kProtocols,
        kDeleteWindow,
        kClientList,
        kActiveWindow,
        kState,
        kSkipTaskbar,
        kCompoundText
    };

private:
    xcb_atom_t Atom(int i) const { return atoms_[i]; }
    void Set(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, int format, std::size_t n, const void* data) {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, prop, type, format, static_cast<std::uint32_t>(n), data);
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::vector<xcb_atom_t> atoms_;
    std::vector<xcb_window_t> deleted_;
};

std::vector<SWENTRY> QueryList() {
    std::vector<unsigned char> block(10000);
    ULONG n = WinQuerySwitchList(0, reinterpret_cast<PSWBLOCK>(block.data()), 10000);
    std::vector<SWENTRY> entries(n);
    for (ULONG i = 0; i < n; ++i) std::memcpy(&entries[i], block.data() + 4 + 100 * i, sizeof(SWENTRY));
    return entries;
}

const SWENTRY* ByTitle(const std::vector<SWENTRY>& list, const std::string& title) {
    for (const auto& e : list)
        if (title == e.swctl.szSwtitle) return &e;
    return nullptr;
}

std::string HostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

class SwitchListX11 : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X server (DISPLAY is not set)";
        ASSERT_TRUE(x_.ok()) << "cannot connect to " << display;
    }
    void TearDown() override {
        if (driverInstalled_) pmqt::RemoveDriver();
        for (xcb_window_t w : windows_) {
            pm::RemoveOwnNativeWindow(w);
            x_.Destroy(w);
        }
        pmtest::Reset();
    }
    xcb_window_t Create(const WindowSpec& spec) {
        windows_.push_back(x_.Create(spec));
        if (spec.ours) pm::AddOwnNativeWindow(windows_.back());
        return windows_.back();
    }

    // The Qt display driver on this X server, as the program has it.
    void InstallDriver() {
        static int argc = 1;
        static char name[] = "x11_tests";
        static char* argv[] = {name, nullptr};
        ::unsetenv("QT_QPA_PLATFORM");
        std::string error;
        ASSERT_TRUE(pmqt::InstallDriver(argc, argv, &error)) << error;
        driverInstalled_ = true;
    }

    XClient x_;
    std::vector<xcb_window_t> windows_;
    bool driverInstalled_ = false;
};

TEST_F(SwitchListX11, ListsTheDesktopsWindowsWithTitleAndProcess) {
    const std::string host = HostName();
    const auto ownPid = static_cast<std::uint32_t>(getpid());
    // 60 ASCII bytes, then "äöü": the cut at 63 bytes falls inside 'ö'.
    const std::string longTitle = std::string(60, 'x') + "äöü";
    const std::string cutTitle = std::string(60, 'x') + "ä";
    std::vector<xcb_window_t> made;
    struct Case {
        WindowSpec spec;
        const char* expectedTitle;  // nullptr: not listed
        std::uint32_t expectedPid;  // kClaimed: see below
    };
    // Every window here is made by this test. Where the X server names
    // processes as we do (it names us by our id), a claim of another id is
    // contradicted and the window names no process; inside a PID namespace
    // the server names another id, its answers are not used, and the claim
    // stands.
    constexpr std::uint32_t kClaimed = 0xFFFFFFFF;
    const std::vector<Case> cases = {
        {{"Erstes Fenster ✓", "", 4000001, host}, "Erstes Fenster ✓", kClaimed},
        {{"", "Zweites Fenster \xE4", ownPid, host}, "Zweites Fenster ä", ownPid},
        // A process id from another host is not trusted.
        {{longTitle, "", 4000003, "anderswo.example.org"}, cutTitle.c_str(), 0},
        // No _NET_WM_PID: X-Resource names this test as the owner, or
        // (inside a PID namespace) is not asked. Our own windows are
        // known by their window and listed as frames, not as X windows.
        {{"Ohne PID", "", 0, host, false, true}, nullptr, 0},
        {{"Nicht in der Leiste", "", 4000005, host, true}, nullptr, 0},
        // An older client's title: decoded, no escape sequence shown.
        {{"",
          "Dritte \x1B-B\xB3\xF3"
          "d\xBC",
          ownPid, host, false, false, true},
         "Dritte łódź",
         ownPid},
        // Another program's window that claims our process id is listed.
        {{"Fremd mit unserer PID", "", ownPid, host}, "Fremd mit unserer PID", ownPid},
    };
    made.push_back(Create({"Ohne PID, fremd", "", 0, host}));
    for (const auto& c : cases) made.push_back(Create(c.spec));
    ASSERT_TRUE(WaitFor([&] {
        for (xcb_window_t w : made)
            if (!x_.Listed(w)) return false;
        return true;
    })) << "the window manager did not list the windows";

    std::vector<SWENTRY> list = QueryList();
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list[0].swctl.hwnd, HWND_DESKTOP);
    EXPECT_STREQ(list[0].swctl.szSwtitle, "Arbeitsoberfläche");
    const SWENTRY* noPid = ByTitle(list, "Ohne PID, fremd");
    ASSERT_NE(noPid, nullptr);
    const bool serverNamesUs = noPid->swctl.idProcess == ownPid;
    if (!serverNamesUs) {
        EXPECT_EQ(noPid->swctl.idProcess, 0u) << "an id the X server's namespace gave";
    }
    for (const auto& c : cases) {
        if (c.expectedTitle == nullptr) {
            EXPECT_EQ(ByTitle(list, c.spec.netName), nullptr) << c.spec.netName;
            continue;
        }
        const SWENTRY* e = ByTitle(list, c.expectedTitle);
        ASSERT_NE(e, nullptr) << c.expectedTitle;
        const std::uint32_t expected = c.expectedPid != kClaimed ? c.expectedPid : serverNamesUs ? 0 : c.spec.pid;
        EXPECT_EQ(e->swctl.idProcess, expected) << c.expectedTitle;
        EXPECT_NE(e->swctl.hwnd, 0u);
        EXPECT_NE(e->hswitch, 0u);
    }

    // Handles stay the same from one reading to the next.
    std::vector<SWENTRY> again = QueryList();
    const SWENTRY* first = ByTitle(list, "Erstes Fenster ✓");
    const SWENTRY* firstAgain = ByTitle(again, "Erstes Fenster ✓");
    ASSERT_NE(firstAgain, nullptr);
    EXPECT_EQ(firstAgain->hswitch, first->hswitch);
    EXPECT_EQ(firstAgain->swctl.hwnd, first->swctl.hwnd);
    EXPECT_EQ(WinQuerySwitchHandle(0, 4000001), serverNamesUs ? 0u : first->hswitch)
        << "a window that claims a process the X server says did not make it";
    EXPECT_EQ(WinQuerySwitchHandle(first->swctl.hwnd, 0), first->hswitch);
}

TEST_F(SwitchListX11, SwitchingActivatesAndCloseAsksTheWindow) {
    const std::string host = HostName();
    xcb_window_t one = Create({"Eins", "", 4000011, host});
    xcb_window_t two = Create({"Zwei", "", 4000012, host});
    ASSERT_TRUE(WaitFor([&] { return x_.Listed(one) && x_.Listed(two); }));
    std::vector<SWENTRY> list = QueryList();
    const SWENTRY* e1 = ByTitle(list, "Eins");
    const SWENTRY* e2 = ByTitle(list, "Zwei");
    ASSERT_TRUE(e1 && e2);

    EXPECT_EQ(WinSwitchToProgram(e1->hswitch), NO_ERROR);
    EXPECT_TRUE(WaitFor([&] { return x_.Active() == one; })) << "_NET_ACTIVE_WINDOW did not follow";
    // The program's way in switch-list mode: position the task's window.
    WinSetWindowPos(e2->swctl.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    EXPECT_TRUE(WaitFor([&] { return x_.Active() == two; })) << "_NET_ACTIVE_WINDOW did not follow";

    // WM_CLOSE to the handle: the window manager asks the window to close.
    EXPECT_TRUE(WinPostMsg(e1->swctl.hwnd, WM_CLOSE, nullptr, nullptr));
    EXPECT_TRUE(WaitFor([&] { return x_.ReceivedDelete(one); })) << "no WM_DELETE_WINDOW arrived";

    // The window goes; so do its entry and its handle.
    HWND gone = e1->swctl.hwnd;
    x_.Destroy(one);
    std::erase(windows_, one);
    EXPECT_TRUE(WaitFor([&] { return ByTitle(QueryList(), "Eins") == nullptr; }));
    EXPECT_FALSE(WinIsWindow(0, gone));
    EXPECT_NE(WinSwitchToProgram(e1->hswitch), NO_ERROR);
}

MRESULT PlainClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

// The driver reports the X windows of our frames, so a frame of ours is
// listed once, under its own handle, whatever process id the X server
// would name for it.
TEST_F(SwitchListX11, OurFrameShownThroughTheDriverIsListedOnceUnderItsOwnHandle) {
    ASSERT_NO_FATAL_FAILURE(InstallDriver());
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "OwnFrameClient", PlainClient, 0, 0));
    const std::string title = "Eigener Rahmen " + std::to_string(getpid());
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_TASKLIST;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "OwnFrameClient", title.c_str(), 0, 0, 1, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 40, 40, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents();
        const std::vector<std::uint64_t> own = pm::OwnNativeWindows();
        return std::any_of(own.begin(), own.end(),
                           [&](std::uint64_t w) { return x_.Listed(static_cast<xcb_window_t>(w)); });
    })) << "the frame's X window did not reach _NET_CLIENT_LIST as a window the driver reported";

    std::vector<SWENTRY> list = QueryList();
    const auto listed =
        std::count_if(list.begin(), list.end(), [&](const SWENTRY& e) { return title == e.swctl.szSwtitle; });
    EXPECT_EQ(listed, 1) << "our frame is listed once";
    const SWENTRY* entry = ByTitle(list, title);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->swctl.hwnd, frame);
    EXPECT_EQ(entry->swctl.idProcess, static_cast<PID>(getpid()));
    WinDestroyWindow(frame);
}

}  // namespace
