// The end of the session asked for from another thread (as the signal
// watcher does): every frame's client saves and its loop ends; an end asked
// for before any frame exists is kept for the first one; and the program's
// saver, which must work without the windows' threads.
#include <thread>

#include "pm/session.h"
#include "core_fixture.h"

namespace {

using namespace coretest;

class SessionTest : public CoreTest {
protected:
    void TearDown() override {
        pm::SetEndSaver(nullptr);
        CoreTest::TearDown();
    }

    // The messages the loop of this thread takes until WM_QUIT (and that).
    std::vector<std::pair<HWND, ULONG>> LoopUntilQuit() {
        std::vector<std::pair<HWND, ULONG>> taken;
        QMSG q{};
        Watchdog dog("loop until WM_QUIT");
        while (WinGetMsg(hab, &q, 0, 0, 0)) {
            taken.emplace_back(q.hwnd, q.msg);
            WinDispatchMsg(hab, &q);
        }
        taken.emplace_back(q.hwnd, q.msg);
        return taken;
    }
};

TEST_F(SessionTest, TheEndOfTheSessionSavesAndEndsTheLoopOfAFrame) {
    HWND client = 0;
    StdWindow(&client);
    std::thread([] { pm::EndSession(); }).join();
    const std::vector<std::pair<HWND, ULONG>> expected{{client, WM_SAVEAPPLICATION}, {client, WM_QUIT}};
    EXPECT_EQ(LoopUntilQuit(), expected);
}

// A signal during the start comes before the main window exists: the end is
// kept, and the frame made afterwards ends as if it had existed then.
TEST_F(SessionTest, AnEndBeforeAnyFrameIsCarriedOutWhenTheFirstFrameExists) {
    std::thread([] { pm::EndSession(); }).join();
    HWND client = 0;
    StdWindow(&client);
    ASSERT_NE(client, 0u);
    const std::vector<std::pair<HWND, ULONG>> expected{{client, WM_SAVEAPPLICATION}, {client, WM_QUIT}};
    EXPECT_EQ(LoopUntilQuit(), expected);

    // Carried out once: a second frame lives on.
    HWND second = 0;
    StdWindow(&second);
    QMSG q{};
    EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) << "message " << q.msg;
}

// A frame without a client (a dialog's) has nobody to save: the end waits
// for the main window.
TEST_F(SessionTest, AFrameWithoutClientDoesNotTakeAPendingEnd) {
    std::thread([] { pm::EndSession(); }).join();
    ULONG flags = FCF_TITLEBAR;
    ASSERT_NE(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "ohne", 0, 0, 2, nullptr), 0u);
    HWND client = 0;
    StdWindow(&client);
    const std::vector<std::pair<HWND, ULONG>> expected{{client, WM_SAVEAPPLICATION}, {client, WM_QUIT}};
    EXPECT_EQ(LoopUntilQuit(), expected);
}

TEST_F(SessionTest, pmtestResetForgetsAPendingEnd) {
    std::thread([] { pm::EndSession(); }).join();
    pmtest::Reset();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, kClientClass, TestProc, CS_SIZEREDRAW, 8));
    HWND client = 0;
    StdWindow(&client);
    QMSG q{};
    EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) << "message " << q.msg;
}

bool g_hasSomething = false;
int g_saves = 0;
bool CountingSaver() {
    ++g_saves;
    return g_hasSomething;
}

TEST_F(SessionTest, TheSaverSaysWhetherThereWasAnythingToSave) {
    g_saves = 0;
    EXPECT_EQ(pm::SaveForEnd(), pm::EndSave::NoSaver);
    pm::SetEndSaver(CountingSaver);
    g_hasSomething = false;
    EXPECT_EQ(pm::SaveForEnd(), pm::EndSave::Nothing);
    g_hasSomething = true;
    EXPECT_EQ(pm::SaveForEnd(), pm::EndSave::Saved);
    EXPECT_EQ(g_saves, 2);
    pm::SetEndSaver(nullptr);
    EXPECT_EQ(pm::SaveForEnd(), pm::EndSave::NoSaver);
}

// A frame moved as a whole moves its client on the screen: a client whose
// class asks for it (CS_MOVENOTIFY) hears of it.
TEST_F(SessionTest, AFramesMoveReachesAMoveNotifiedClient) {
    ASSERT_TRUE(WinRegisterClass(hab, "MovedClient", TestProc, CS_MOVENOTIFY, 8));
    ULONG flags = FCF_TITLEBAR;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "MovedClient", "", 0, 0, 1, &client);
    HWND plainClient = 0;
    StdWindow(&plainClient);
    HWND plainFrame = WinQueryWindow(plainClient, QW_PARENT);
    std::vector<HWND> moved;
    SetHandler([&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (msg == WM_MOVE) moved.push_back(hwnd);
        return kDefault;
    });
    WinSetWindowPos(frame, 0, 10, 20, 0, 0, SWP_MOVE);
    WinSetWindowPos(plainFrame, 0, 10, 20, 0, 0, SWP_MOVE);
    WinSetWindowPos(frame, 0, 0, 0, 30, 40, SWP_SIZE);  // not a move
    EXPECT_EQ(moved, std::vector<HWND>{client});
}

}  // namespace
