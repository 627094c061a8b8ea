// The switch list without an X server: the desktop entry and our own frames.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "pm/pm.h"
#include "pm/pmtest.h"

namespace {

struct NoXServer : testing::Test {
    // No server answers on this display; the list must not miss it.
    void SetUp() override { setenv("DISPLAY", ":4711", 1); }
};

SWENTRY EntryAt(const std::vector<unsigned char>& block, ULONG i) {
    SWENTRY e;
    std::memcpy(&e, block.data() + 4 + 100 * i, sizeof e);
    return e;
}

TEST_F(NoXServer, ListHoldsTheDesktopOnly) {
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
    EXPECT_EQ(WinQuerySwitchHandle(0, 0), 0u);
    EXPECT_NE(WinSwitchToProgram(0), NO_ERROR);
}

TEST_F(NoXServer, BlockSizeBoundsTheEntries) {
    const struct {
        ULONG cb;
        ULONG written;
    } cases[] = {{0, 0}, {3, 0}, {4, 0}, {103, 0}, {104, 1}, {10000, 1}};
    for (const auto& c : cases) {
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
    EXPECT_EQ(WinQuerySwitchHandle(frame, 0), own.hswitch);

    EXPECT_FALSE(WinIsWindowVisible(frame));
    EXPECT_EQ(WinSwitchToProgram(own.hswitch), NO_ERROR);
    EXPECT_TRUE(WinIsWindowVisible(frame));

    WinDestroyWindow(frame);
    EXPECT_EQ(WinQuerySwitchList(hab, reinterpret_cast<PSWBLOCK>(block.data()), 10000), 1u);
    EXPECT_NE(WinSwitchToProgram(own.hswitch), NO_ERROR) << "the handle left with its frame";
    pmtest::Reset();
}

}  // namespace
