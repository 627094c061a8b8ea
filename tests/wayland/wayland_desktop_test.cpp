// The Wayland desktop as the switch list reads it: the fake compositor's
// toplevels joined with a fake sway's views, our own frames left out,
// titles cut as on X, requests through the switch list's handles, and a
// compositor or sway that goes away.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_sway.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "support/fake_compositor.h"
#include "sys/wayland/wayland_desktop.h"
#include "wayland_wait.h"

namespace {

using pm::sys::DesktopWindow;
using pm::sys::ForeignToplevelClient;
using pm::sys::SwayIpcClient;
using pm::sys::WaylandDesktop;
using wltest::WaitUntil;

// Kept as text so that it can be spliced into the JSON below. It must stay above kTree: globals of
// one source file are initialised in the order of their definitions.
const std::string kOwnPid = std::to_string(getpid());

// foot (native, pid 120), xmessage (XWayland, pid 121), our own frame
// through XWayland (X window 77) and one natively (our pid).
const std::string kTree = R"({"id":1,"nodes":[{"id":3,"nodes":[{"id":4,"nodes":[
  {"id":6,"name":"Fuß","app_id":"foot","pid":120},
  {"id":7,"name":"X-Nachricht","app_id":null,"pid":121,"window":4194354,"window_properties":{"class":"Xmessage"}},
  {"id":8,"name":"Taskwart","app_id":null,"pid":)" +
                          kOwnPid + R"(,"window":77,"window_properties":{"class":"Taskwart"}},
  {"id":9,"name":"Taskwart nativ","app_id":"taskwart","pid":)" +
                          kOwnPid + R"(}
]}]}]})";

// One "title|pid" line per window, in the order the desktop gives them. A pid of 0 means that no
// process id is known.
std::string Describe(const std::vector<DesktopWindow>& windows) {
    std::string out;
    for (const auto& w : windows) out += w.title + "|" + std::to_string(w.pid) + "\n";
    return out;
}

class WaylandDesktopTest : public testing::Test {
protected:
    // Builds the desktop from a connection to the fake compositor and, unless sway is null, one to
    // the fake sway, whose client must be ready before the desktop is made. Returns null when a
    // step fails, so the tests assert the result before using it.
    std::shared_ptr<WaylandDesktop> Connect(FakeSway* sway) {
        auto toplevels = ForeignToplevelClient::Start(wl_display_connect_to_fd(fake_.ConnectClient()), wltest::kWait);
        if (!toplevels) return nullptr;
        std::unique_ptr<SwayIpcClient> ipc;
        if (sway != nullptr) {
            ipc = SwayIpcClient::Start(sway->Path());
            if (!ipc || !WaitUntil([&] { return ipc->Ready(); })) return nullptr;
        }
        return std::make_shared<WaylandDesktop>(std::move(toplevels), std::move(ipc));
    }
    // Each call reads the desktop anew. The numbers in own are the X windows of our own frames.
    std::string Windows(WaylandDesktop& desktop, const std::vector<std::uint64_t>& own = {}) {
        std::vector<DesktopWindow> out;
        desktop.Windows(own, &out);
        return Describe(out);
    }
    // Compares the whole listing again and again, because toplevels, titles and ids arrive
    // separately and the states in between are normal. After a failure the tests print a fresh
    // reading, which may be newer than the last one compared.
    bool Shows(WaylandDesktop& desktop, const std::string& expected, const std::vector<std::uint64_t>& own = {}) {
        return WaitUntil([&] { return Windows(desktop, own) == expected; });
    }

    FakeCompositor fake_;
};

// The two frames are left out for different reasons: "Taskwart" because its X window 77 is in the
// list passed in, "Taskwart nativ" because it has no X window and its view carries our pid.
TEST_F(WaylandDesktopTest, IdsFromSwayAndOwnFramesLeftOut) {
    FakeSway sway(kTree);
    fake_.Add("Fuß", "foot");
    fake_.Add("X-Nachricht", "Xmessage");
    fake_.Add("Taskwart", "Taskwart");
    fake_.Add("Taskwart nativ", "taskwart");
    auto desktop = Connect(&sway);
    ASSERT_TRUE(desktop);
    EXPECT_TRUE(Shows(*desktop, "Fuß|120\nX-Nachricht|121\n", {77})) << Windows(*desktop, {77});
}

// Same tree and toplevels as above, but with 78 in place of 77. Our pid on an XWayland view is not
// enough to hide it, so "Taskwart" is listed with that pid, while the native frame is still left
// out.
TEST_F(WaylandDesktopTest, AnXWaylandWindowOfAnotherProgramClaimingOurIdIsListed) {
    FakeSway sway(kTree);
    fake_.Add("Fuß", "foot");
    fake_.Add("X-Nachricht", "Xmessage");
    fake_.Add("Taskwart", "Taskwart");
    fake_.Add("Taskwart nativ", "taskwart");
    auto desktop = Connect(&sway);
    ASSERT_TRUE(desktop);
    // X window 77 is not among ours: recognised by the window, not the id.
    EXPECT_TRUE(Shows(*desktop, "Fuß|120\nX-Nachricht|121\nTaskwart|" + kOwnPid + "\n", {78}))
        << Windows(*desktop, {78});
}

TEST_F(WaylandDesktopTest, IdKeptAfterTitleChangeAndSwayGoingAway) {
    FakeSway sway(R"({"id":1,"nodes":[{"id":6,"name":"Fuß","app_id":"foot","pid":120}]})");
    auto id = fake_.Add("Fuß", "foot");
    auto desktop = Connect(&sway);
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(Shows(*desktop, "Fuß|120\n")) << Windows(*desktop);
    // Sway is not told of the new title, so its view still reads "Fuß" and no longer matches. The
    // 120 must come from the earlier join.
    fake_.SetTitle(id, "Neuer Titel");
    EXPECT_TRUE(Shows(*desktop, "Neuer Titel|120\n")) << Windows(*desktop);
    // Sway leaves before "Später" is added, so nothing can supply an id for it and it shows 0,
    // while the first toplevel keeps its 120.
    sway.Quit();
    fake_.Add("Später", "foot");
    EXPECT_TRUE(Shows(*desktop, "Neuer Titel|120\nSpäter|0\n")) << Windows(*desktop);
}

TEST_F(WaylandDesktopTest, WindowEventBringsTheIdOfANewToplevel) {
    FakeSway sway(R"({"id":1,"nodes":[]})");
    auto desktop = Connect(&sway);
    ASSERT_TRUE(desktop);
    fake_.Add("Neu", "a");
    // Waiting for the 0 first proves that the toplevel is listed without a view, and that the 130
    // further down comes from the window event and not from the tree, which was empty.
    ASSERT_TRUE(Shows(*desktop, "Neu|0\n")) << Windows(*desktop);
    sway.SendWindowEvent(R"({"change":"new","container":{"id":10,"name":"Neu","app_id":"a","pid":130}})");
    EXPECT_TRUE(Shows(*desktop, "Neu|130\n")) << Windows(*desktop);
}

// 'ö' takes two bytes in UTF-8, here bytes 63 and 64. A plain cut at 63 would leave half a
// character, so the title ends after the 62 letters and 'ü' goes too.
TEST_F(WaylandDesktopTest, TitlesCutAt63BytesOnACharacterBoundary) {
    const std::string longTitle = std::string(62, 'a') + "öü";  // the cut falls inside 'ö'
    fake_.Add(longTitle, "a");
    auto desktop = Connect(nullptr);
    ASSERT_TRUE(desktop);
    EXPECT_TRUE(Shows(*desktop, std::string(62, 'a') + "|0\n")) << Windows(*desktop);
}

MRESULT PlainClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

// Through the switch list, as the program reads and uses it.
class WaylandSwitchList : public WaylandDesktopTest {
protected:
    // Sets up the message queue, the window class and a frame of our own, in the order in which
    // each needs the one before.
    void SetUp() override {
        hab_ = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab_, 0), 0u);
        ASSERT_TRUE(WinRegisterClass(hab_, "SwitchClient", PlainClient, 0, 0));
        // FCF_TASKLIST puts the frame into the switch list, where the tests expect it as the
        // second entry.
        ULONG flags = FCF_TITLEBAR | FCF_TASKLIST;
        HWND client = 0;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "SwitchClient", "Taskwart", 0, 0, 1, &client);
        ASSERT_NE(frame_, 0u);
    }
    // The source is taken away before the reset, so that the next test does not begin with this
    // test's desktop.
    void TearDown() override {
        pm::sys::UseWindowListSource(nullptr);
        pmtest::Reset();
    }
    // The block holds a 4-byte count followed by entries 100 bytes apart, so entry 2 starts at
    // byte 204, and 10000 bytes have room for 99 entries. Copying with memcpy avoids reading an
    // SWENTRY in place at an address that may not be aligned for it.
    static std::vector<SWENTRY> QueryList() {
        std::vector<unsigned char> block(10000);
        ULONG n = WinQuerySwitchList(0, reinterpret_cast<PSWBLOCK>(block.data()), 10000);
        std::vector<SWENTRY> entries(n);
        for (ULONG i = 0; i < n; ++i) std::memcpy(&entries[i], block.data() + 4 + 100 * i, sizeof(SWENTRY));
        return entries;
    }
    static std::string Titles(const std::vector<SWENTRY>& list) {
        std::string out;
        for (const auto& e : list) out += std::string(e.swctl.szSwtitle) + "\n";
        return out;
    }
    HAB hab_ = 0;
    HWND frame_ = 0;
};

TEST_F(WaylandSwitchList, SwitchAndCloseReachTheCompositor) {
    auto eins = fake_.Add("Eins", "a");
    auto zwei = fake_.Add("Zwei", "b");
    fake_.Add("Taskwart", "taskwart");  // our frame, known by its title without sway
    auto desktop = Connect(nullptr);
    ASSERT_TRUE(desktop);
    pm::sys::UseWindowListSource(desktop);
    std::vector<SWENTRY> list;
    // Four entries are the desktop, our frame and the two foreign toplevels. The compositor's
    // third toplevel is our own frame and would make it five.
    ASSERT_TRUE(WaitUntil([&] { return (list = QueryList()).size() == 4; })) << Titles(list);
    EXPECT_EQ(Titles(list), "Arbeitsoberfläche\nTaskwart\nEins\nZwei\n");
    // Our frame is listed with its real window handle, not with one made up for a toplevel.
    EXPECT_EQ(list[1].swctl.hwnd, frame_);

    // Three ways to the compositor: the switch handle, activation through the window handle, and a
    // posted WM_CLOSE. They go to "Zwei", "Eins" and "Zwei" in turn, so a request sent to the
    // wrong toplevel or out of order is noticed.
    EXPECT_EQ(WinSwitchToProgram(list[3].hswitch), NO_ERROR);
    WinSetWindowPos(list[2].swctl.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    WinPostMsg(list[3].swctl.hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(fake_.WaitForRequests(3, wltest::kWait));
    auto requests = fake_.Requests();
    EXPECT_EQ(requests[0].toplevel, zwei);
    EXPECT_EQ(requests[0].what, "activate");
    EXPECT_EQ(requests[1].toplevel, eins);
    EXPECT_EQ(requests[1].what, "activate");
    EXPECT_EQ(requests[2].toplevel, zwei);
    EXPECT_EQ(requests[2].what, "close");
}

TEST_F(WaylandSwitchList, ToplevelClosedBetweenListingAndSwitching) {
    auto gone = fake_.Add("Weg", "a");
    auto desktop = Connect(nullptr);
    ASSERT_TRUE(desktop);
    pm::sys::UseWindowListSource(desktop);
    std::vector<SWENTRY> list;
    // Desktop, our frame and "Weg", which is therefore list[2]. The handles from this listing are
    // used again after the close.
    ASSERT_TRUE(WaitUntil([&] { return (list = QueryList()).size() == 3; })) << Titles(list);
    fake_.Close(gone);
    // At once, whether or not the close has reached us: the requests find
    // no toplevel (or an inert one) and are dropped.
    WinSwitchToProgram(list[2].hswitch);
    WinPostMsg(list[2].swctl.hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return QueryList().size() == 2; })) << Titles(QueryList());
    // The marker replaces a timed wait. Requests on one Wayland connection arrive in the order
    // they were sent, so once the marker's activation is there, a stray request for the closed
    // toplevel would have come before it and the count would not be 1.
    auto marker = fake_.Add("Marke", "m");
    ASSERT_TRUE(WaitUntil([&] { return (list = QueryList()).size() == 3; })) << Titles(list);
    WinSwitchToProgram(list[2].hswitch);
    ASSERT_TRUE(fake_.WaitForRequests(1, wltest::kWait));
    auto requests = fake_.Requests();
    ASSERT_EQ(requests.size(), 1u) << "a request reached a closed toplevel";
    EXPECT_EQ(requests[0].toplevel, marker);
}

TEST_F(WaylandSwitchList, CompositorGoingAwayLeavesTheDesktopAndOurFrames) {
    fake_.Add("Eins", "a");
    auto desktop = Connect(nullptr);
    ASSERT_TRUE(desktop);
    pm::sys::UseWindowListSource(desktop);
    ASSERT_TRUE(WaitUntil([&] { return QueryList().size() == 3; })) << Titles(QueryList());
    // The desktop entry and our frame do not come from the compositor, so the list shrinks from
    // three entries to these two and does not become empty.
    fake_.DropClients();
    EXPECT_TRUE(WaitUntil([&] { return QueryList().size() == 2; })) << Titles(QueryList());
    EXPECT_EQ(Titles(QueryList()), "Arbeitsoberfläche\nTaskwart\n");
}

}  // namespace
