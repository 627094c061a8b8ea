// The switch list without an X server: the desktop entry and our own
// frames, and the desktop's windows from a fake window-list source.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pm/driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "support/fake_desktop.h"

namespace {

// Checks the switch list calls in two settings. NoXServer points DISPLAY at a server that does not
// answer, so the list holds the desktop entry and our own task list frames. FakeDesktopList adds a
// window source whose windows the tests add and remove, and follows their order, handles and
// process ids through the list. Both read the result block as raw bytes through EntryAt. The
// window source and the window manager's state outlive a test, so tests that create windows or set
// a source end with a reset.
struct NoXServer : testing::Test {
    // No server answers on this display; the list must not miss it.
    void SetUp() override { setenv("DISPLAY", ":4711", 1); }
};

// The block is a 4-byte count followed by entries of 100 bytes, so entry 1 starts at byte 104.
// Copying avoids reading a SWENTRY at an address that may not suit it. There is no bounds check: i
// must be below the count the query returned.
SWENTRY EntryAt(const std::vector<unsigned char>& block, ULONG i) {
    SWENTRY e;
    std::memcpy(&e, block.data() + 4 + 100 * i, sizeof e);
    return e;
}

TEST_F(NoXServer, ListHoldsTheDesktopOnly) {
    // The fill byte shows which bytes the call has touched: with one entry, byte 104 is the first
    // that must keep it.
    std::vector<unsigned char> block(10000, 0xEE);
    ULONG n = WinQuerySwitchList(0, reinterpret_cast<PSWBLOCK>(block.data()), 10000);
    ASSERT_EQ(n, 1u);
    ULONG count;
    std::memcpy(&count, block.data(), 4);
    EXPECT_EQ(count, 1u);
    SWENTRY desktop = EntryAt(block, 0);
    EXPECT_NE(desktop.hswitch, 0u);
    EXPECT_EQ(desktop.swctl.hwnd, HWND_DESKTOP);
    EXPECT_STREQ(desktop.swctl.szSwtitle, "Arbeitsoberfläche");
    EXPECT_EQ(block[104], 0xEE) << "nothing written past the entries";

    SWCNTRL ctl;
    EXPECT_EQ(WinQuerySwitchEntry(desktop.hswitch, &ctl), NO_ERROR);
    EXPECT_EQ(ctl.hwnd, HWND_DESKTOP);
    EXPECT_EQ(WinSwitchToProgram(desktop.hswitch), NO_ERROR);
    EXPECT_EQ(WinQuerySwitchHandle(HWND_DESKTOP, 0), desktop.hswitch);
    EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(getpid())), 0u) << "no frame of ours";
    // With neither a window nor a process given there is nothing to find, although the desktop has
    // an entry.
    EXPECT_EQ(WinQuerySwitchHandle(0, 0), 0u);
    EXPECT_NE(WinSwitchToProgram(0), NO_ERROR);
}

TEST_F(NoXServer, BlockSizeBoundsTheEntries) {
    const struct {
        ULONG cb;
        ULONG written;
    } cases[] = {{0, 0}, {3, 0}, {4, 0}, {103, 0}, {104, 1}, {10000, 1}};
    for (const auto& c : cases) {
        // The extra byte is a guard just past the stated size. It also keeps data() non-null for
        // size 0, because a null block asks for the count instead.
        std::vector<unsigned char> block(c.cb + 1, 0xEE);
        EXPECT_EQ(WinQuerySwitchList(0, reinterpret_cast<PSWBLOCK>(block.data()), c.cb), c.written) << c.cb;
        EXPECT_EQ(block[c.cb], 0xEE) << "written past " << c.cb;
    }
    EXPECT_EQ(WinQuerySwitchList(0, nullptr, 0), 1u) << "without a block: how many there are";
}

MRESULT PlainClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

TEST_F(NoXServer, OurTaskListFramesFollowTheDesktop) {
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "SwitchClient", PlainClient, 0, 0));
    // The two frames differ in FCF_TASKLIST alone, so the count of 2 below (the desktop and one
    // frame) shows that this flag decides.
    ULONG listed = FCF_TITLEBAR | FCF_TASKLIST, unlisted = FCF_TITLEBAR;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &listed, "SwitchClient", "Taskwart", 0, 0, 1, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(WinCreateStdWindow(HWND_DESKTOP, 0, &unlisted, "SwitchClient", "Dialog", 0, 0, 1, &client), 0u);

    std::vector<unsigned char> block(10000);
    ASSERT_EQ(WinQuerySwitchList(hab, reinterpret_cast<PSWBLOCK>(block.data()), 10000), 2u);
    SWENTRY own = EntryAt(block, 1);
    EXPECT_EQ(own.swctl.hwnd, frame);
    EXPECT_EQ(own.swctl.idProcess, static_cast<PID>(getpid()));
    EXPECT_STREQ(own.swctl.szSwtitle, "Taskwart");
    EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(getpid())), own.hswitch);
    // The same handle must come back whether the frame is looked up by process or by window.
    EXPECT_EQ(WinQuerySwitchHandle(frame, 0), own.hswitch);

    // The frame was created without a visible style, so it is the switch that shows it.
    EXPECT_FALSE(WinIsWindowVisible(frame));
    EXPECT_EQ(WinSwitchToProgram(own.hswitch), NO_ERROR);
    EXPECT_TRUE(WinIsWindowVisible(frame));

    WinDestroyWindow(frame);
    // The entry has to go with the frame at once; the old handle is then refused and does not lead
    // to another window.
    EXPECT_EQ(WinQuerySwitchList(hab, reinterpret_cast<PSWBLOCK>(block.data()), 10000), 1u);
    EXPECT_NE(WinSwitchToProgram(own.hswitch), NO_ERROR) << "the handle left with its frame";
    pmtest::Reset();
}

// ---- the desktop's windows ------------------------------------------------------------

std::vector<SWENTRY> QueryList() {
    // Room for (10000 - 4) / 100 = 99 entries, far more than the tests add. The entries are copied
    // out, so they can be compared after the block is gone.
    std::vector<unsigned char> block(10000);
    ULONG n = WinQuerySwitchList(0, reinterpret_cast<PSWBLOCK>(block.data()), 10000);
    std::vector<SWENTRY> entries;
    for (ULONG i = 0; i < n; ++i) entries.push_back(EntryAt(block, i));
    return entries;
}

std::vector<std::string> Titles(const std::vector<SWENTRY>& list) {
    std::vector<std::string> titles;
    for (const SWENTRY& e : list) titles.emplace_back(e.swctl.szSwtitle);
    return titles;
}

class FakeDesktopList : public testing::Test {
protected:
    void SetUp() override {
        // Set before the frame exists, so no query of these tests can reach a real desktop. The
        // source is shared: the test goes on changing desktop_ while the list reads it.
        pm::sys::UseWindowListSource(desktop_);
        hab_ = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab_, 0), 0u);
        ASSERT_TRUE(WinRegisterClass(hab_, "SwitchClient", PlainClient, 0, 0));
        ULONG flags = FCF_TITLEBAR | FCF_TASKLIST;
        HWND client = 0;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "SwitchClient", "Taskwart", 0, 0, 1, &client);
        ASSERT_NE(frame_, 0u);
    }
    // Runs even when an ASSERT in SetUp fails, so the fake source does not leak into the next
    // test.
    void TearDown() override {
        pm::sys::UseWindowListSource(nullptr);
        pmtest::Reset();
    }

    static constexpr const char* kHost = "rechner";
    const PID ourPid_ = static_cast<PID>(getpid());
    std::shared_ptr<FakeDesktop> desktop_ = std::make_shared<FakeDesktop>(kHost);
    HAB hab_ = 0;
    HWND frame_ = 0;
};

TEST_F(FakeDesktopList, DesktopWindowsFollowOurFramesKeepTheirHandlesAndGoWithThem) {
    desktop_->Add({.window = 0x101, .netName = "Editor", .pid = 200, .machine = kHost});
    desktop_->Add({.window = 0x102, .netName = "Shell", .pid = 201, .machine = kHost});
    std::vector<SWENTRY> list = QueryList();
    ASSERT_EQ(Titles(list), (std::vector<std::string>{"Arbeitsoberfläche", "Taskwart", "Editor", "Shell"}));
    EXPECT_EQ(list[1].swctl.hwnd, frame_);
    // Copies from the first query, kept to show that the second query gives the same windows the
    // same handles.
    const SWENTRY editor = list[2], shell = list[3];
    EXPECT_EQ(editor.swctl.idProcess, 200u);
    EXPECT_NE(editor.swctl.hwnd, 0u);
    EXPECT_NE(editor.swctl.hwnd, shell.swctl.hwnd);

    std::vector<SWENTRY> again = QueryList();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[2].hswitch, editor.hswitch);
    EXPECT_EQ(again[2].swctl.hwnd, editor.swctl.hwnd);
    EXPECT_EQ(WinQuerySwitchHandle(0, 201), shell.hswitch);

    // The handles' operations reach the source.
    EXPECT_EQ(WinSwitchToProgram(editor.hswitch), NO_ERROR);
    EXPECT_TRUE(WinSetWindowPos(shell.swctl.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE));
    EXPECT_TRUE(WinPostMsg(editor.swctl.hwnd, WM_CLOSE, nullptr, nullptr));
    // 0x101 was activated through its switch handle, 0x102 through WinSetWindowPos on its window
    // handle; both ways must end in the same request to the source, in the order of the calls.
    EXPECT_EQ(desktop_->Activated(), (std::vector<std::uint32_t>{0x101, 0x102}));
    EXPECT_EQ(desktop_->Closed(), (std::vector<std::uint32_t>{0x101}));

    desktop_->Remove(0x101);
    // The list is queried again before the old handles are tried; after that both the window
    // handle and the switch handle must be dead.
    EXPECT_EQ(Titles(QueryList()), (std::vector<std::string>{"Arbeitsoberfläche", "Taskwart", "Shell"}));
    EXPECT_FALSE(WinIsWindow(hab_, editor.swctl.hwnd));
    EXPECT_NE(WinSwitchToProgram(editor.hswitch), NO_ERROR);
}

// Our frame as the X server shows it carries an id that is not ours (inside
// a PID namespace the server names the outer one); a window of another
// program claims our id. Only the reported window counts.
TEST_F(FakeDesktopList, OurWindowsAreKnownByTheirWindowNotByAProcessId) {
    constexpr std::uint32_t kOurWindow = 0x00a00003, kOutside = 0x00c00001;
    // Reports the X window as ours. From here on it is left out of the desktop's windows, as its
    // frame is already listed.
    pm::AddOwnNativeWindow(kOurWindow);
    desktop_->Add({.window = kOurWindow, .netName = "Taskwart", .machine = kHost, .resourcePid = 987654});
    desktop_->Add({.window = kOutside, .netName = "Fremd", .pid = ourPid_, .machine = kHost});

    std::vector<SWENTRY> list = QueryList();
    // "Taskwart" appears once, from our own frame. The outside window stays although it carries
    // our process id.
    ASSERT_EQ(Titles(list), (std::vector<std::string>{"Arbeitsoberfläche", "Taskwart", "Fremd"}));
    EXPECT_EQ(list[1].swctl.hwnd, frame_);
    EXPECT_EQ(list[2].swctl.idProcess, ourPid_);
    EXPECT_EQ(WinQuerySwitchHandle(0, ourPid_), list[1].hswitch) << "our frame comes first";

    pm::RemoveOwnNativeWindow(kOurWindow);
    EXPECT_EQ(Titles(QueryList()), (std::vector<std::string>{"Arbeitsoberfläche", "Taskwart", "Taskwart", "Fremd"}))
        << "a window no longer reported is another program's";
}

// A window that claims another process's id in _NET_WM_PID, where the X
// server names its real owner: switching to the claimed process must not
// bring it up.
TEST_F(FakeDesktopList, AClaimedProcessIdThatTheServerContradictsNamesNoProcess) {
    constexpr std::uint32_t kVictim = 300, kIntruder = 301;
    // The window says 300 and the server says 301. On such a conflict the entry gets process id 0,
    // so neither id finds the window, yet it stays in the list with its title.
    desktop_->Add(
        {.window = 0x201, .netName = "Eindringling", .pid = kVictim, .machine = kHost, .resourcePid = kIntruder});
    desktop_->Add({.window = 0x202, .netName = "Ohne Eigentümer", .pid = 302, .machine = kHost});
    desktop_->Add({.window = 0x203, .netName = "Bestätigt", .pid = 303, .machine = kHost, .resourcePid = 303});
    std::vector<SWENTRY> list = QueryList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2].swctl.idProcess, 0u);
    EXPECT_EQ(list[3].swctl.idProcess, 302u) << "a claim the server cannot check stands";
    EXPECT_EQ(list[4].swctl.idProcess, 303u);
    EXPECT_EQ(WinQuerySwitchHandle(0, kVictim), 0u);
    EXPECT_EQ(WinQuerySwitchHandle(0, kIntruder), 0u);
    EXPECT_EQ(WinQuerySwitchHandle(0, 303), list[4].hswitch);
}

}  // namespace
