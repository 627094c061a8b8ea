// The window list on a real headless sway (scripts/wayland_tests.sh starts
// it and runs this as sway's own user): a native Wayland client (foot) and
// an X11 client through XWayland (xmessage) are listed with their titles
// and process ids, switching focuses each as sway's tree tells, a close
// request ends one, and our own frame on XWayland is listed only once,
// under its own handle.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "pm/services.h"

extern char** environ;

// The X platform of Qt talks to the session bus through libdbus, which keeps
// a buffer for the life of the process; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 60s;  // sway, XWayland and the clients start slowly on a loaded machine

// Waits for the condition while the Qt driver handles its events.
bool WaitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// The process id of the view that has sway's focus, read as a user would
// (swaymsg); 0 when none.
std::uint32_t FocusedPid() {
    FILE* pipe = popen("swaymsg -r -t get_tree", "r");
    if (pipe == nullptr) return 0;
    std::string text;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
    nlohmann::json tree = nlohmann::json::parse(text, nullptr, false);
    std::uint32_t found = 0;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
        if (!node.is_object()) return;
        if (node.value("focused", false) && node.contains("pid") && node["pid"].is_number_integer())
            found = node["pid"].get<std::uint32_t>();
        for (const char* key : {"nodes", "floating_nodes"})
            if (node.contains(key) && node[key].is_array())
                for (const auto& child : node[key]) walk(child);
    };
    walk(tree);
    return found;
}

std::vector<SWENTRY> QueryList() {
    std::vector<unsigned char> block(10000);
    ULONG n = WinQuerySwitchList(0, reinterpret_cast<PSWBLOCK>(block.data()), 10000);
    std::vector<SWENTRY> entries(n);
    for (ULONG i = 0; i < n; ++i) std::memcpy(&entries[i], block.data() + 4 + 100 * i, sizeof(SWENTRY));
    return entries;
}

std::vector<SWENTRY> WithTitle(const std::vector<SWENTRY>& list, const std::string& title) {
    std::vector<SWENTRY> out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out),
                 [&](const SWENTRY& e) { return title == e.swctl.szSwtitle; });
    return out;
}

std::string Describe(const std::vector<SWENTRY>& list) {
    std::string out;
    for (const auto& e : list)
        out += "  \"" + std::string(e.swctl.szSwtitle) + "\" pid " + std::to_string(e.swctl.idProcess) + "\n";
    return out;
}

MRESULT PlainClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

class SwaySession : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("TASKWART_SWAY_TEST") == nullptr)
            GTEST_SKIP() << "runs under the headless sway that scripts/wayland_tests.sh starts";
        for (const char* name : {"WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY"})
            ASSERT_NE(std::getenv(name), nullptr) << name << " is not set: not inside sway with XWayland";
        static int argc = 1;
        static char name[] = "sway_tests";
        static char* argv[] = {name, nullptr};
        ::unsetenv("QT_QPA_PLATFORM");  // the X platform, through XWayland
        pmtest::Reset();
        std::string error;
        ASSERT_TRUE(pmqt::InstallDriver(argc, argv, &error)) << error;
        installed_ = true;
    }
    void TearDown() override {
        for (pid_t pid : children_) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (installed_) pmqt::RemoveDriver();
        pmtest::Reset();
    }
    pid_t Start(std::vector<std::string> args) {
        pid_t pid = Spawn(std::move(args));
        if (pid != 0) children_.push_back(pid);
        return pid;
    }

    std::vector<pid_t> children_;
    bool installed_ = false;
};

TEST_F(SwaySession, ListsSwitchesAndClosesNativeAndXWaylandWindows) {
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "OwnFrameClient", PlainClient, 0, 0));
    const std::string tag = std::to_string(getpid());
    const std::string ownTitle = "Taskwart " + tag;
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_TASKLIST;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "OwnFrameClient", ownTitle.c_str(), 0, 0, 1, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 40, 40, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW));

    const std::string footTitle = "Fuß-Fenster " + tag;  // native Wayland
    const std::string xTitle = "X-Fenster " + tag;       // X11 through XWayland
    const pid_t foot = Start({"foot", "--log-level=warning", "-T", footTitle, "sleep", "600"});
    const pid_t xmessage = Start({"xmessage", "-title", xTitle, "hallo"});
    ASSERT_NE(foot, 0) << "foot did not start";
    ASSERT_NE(xmessage, 0) << "xmessage did not start";

    // Listed with their titles and, from sway's IPC, their process ids;
    // our frame once, under its own handle.
    std::vector<SWENTRY> list;
    const bool listed = WaitFor([&] {
        list = QueryList();
        auto f = WithTitle(list, footTitle);
        auto x = WithTitle(list, xTitle);
        auto own = WithTitle(list, ownTitle);
        return f.size() == 1 && x.size() == 1 && own.size() == 1 && f[0].swctl.idProcess == PID(foot) &&
               x[0].swctl.idProcess == PID(xmessage);
    });
    ASSERT_TRUE(listed) << "the list did not show both clients with their ids and our frame once:\n" << Describe(list);
    const SWENTRY footEntry = WithTitle(list, footTitle)[0];
    const SWENTRY xEntry = WithTitle(list, xTitle)[0];
    EXPECT_EQ(WithTitle(list, ownTitle)[0].swctl.hwnd, frame);

    // Switching in window-list mode: the entry's switch handle.
    WinSwitchToProgram(footEntry.hswitch);
    EXPECT_TRUE(WaitFor([&] { return FocusedPid() == std::uint32_t(foot); }))
        << "foot did not get the focus; sway's focus is on " << FocusedPid();
    // As "~Umschalten..." does it in window-list mode: the task's window to the top.
    WinSetWindowPos(xEntry.swctl.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    EXPECT_TRUE(WaitFor([&] { return FocusedPid() == std::uint32_t(xmessage); }))
        << "xmessage did not get the focus; sway's focus is on " << FocusedPid();
    // From process-list mode: the switch handle found by the process id.
    HSWITCH byPid = WinQuerySwitchHandle(0, PID(foot));
    EXPECT_EQ(byPid, footEntry.hswitch);
    WinSwitchToProgram(byPid);
    EXPECT_TRUE(WaitFor([&] { return FocusedPid() == std::uint32_t(foot); }))
        << "foot did not get the focus by its process id; sway's focus is on " << FocusedPid();

    // "~Abschießen..." in window-list mode: WM_CLOSE to the task's window.
    WinPostMsg(xEntry.swctl.hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return Exited(xmessage); })) << "xmessage did not close";
    EXPECT_TRUE(WaitFor([&] { return WithTitle(QueryList(), xTitle).empty(); })) << "the closed window stays listed:\n"
                                                                                 << Describe(QueryList());
    children_.erase(std::remove(children_.begin(), children_.end(), xmessage), children_.end());
    WinDestroyWindow(frame);
}

}  // namespace
