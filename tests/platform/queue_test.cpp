// Queues: retrieval order, WM_QUIT, posting to no window, and timers
// under the manual clock.
#include "core_fixture.h"

namespace coretest {
namespace {

// Fills the fixture's queue with posts, paints, timers and sends, then reads it back and compares
// what comes out and in which order. Several tests first drain the paint of a new window, so that
// only messages they caused remain. Timer tests switch to the manual clock before starting a
// timer, because due times must move only with AdvanceClock. A second thread is joined before the
// locals it captures go.
class QueueTest : public CoreTest {
protected:
    // Every message WinGetMsg hands out until the queue is empty.
    std::vector<std::pair<HWND, ULONG>> Drain() {
        // Messages are taken but not dispatched. WinPeekMsg reports only whether it found one, so
        // WM_QUIT is listed like the rest and does not end the loop.
        std::vector<std::pair<HWND, ULONG>> out;
        QMSG q;
        while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) out.emplace_back(q.hwnd, q.msg);
        return out;
    }
};

TEST_F(QueueTest, RetrievalOrderIsPostedThenPaintThenTimers) {
    pmtest::UseManualClock(true);
    HWND w = Child(HWND_DESKTOP, 1);
    Drain();  // initial paint
    WinStartTimer(hab, w, 5, 10);
    // The timer is due before the invalidation and the posts, yet its message is expected last:
    // the kind decides, not the age.
    pmtest::AdvanceClock(10);
    WinInvalidateRect(w, nullptr, FALSE);
    WinPostMsg(w, WM_USER, nullptr, nullptr);
    WinPostMsg(0, WM_QUIT, nullptr, nullptr);  // an ordinary posted message
    WinPostMsg(w, WM_USER + 1, nullptr, nullptr);
    using M = std::pair<HWND, ULONG>;
    EXPECT_EQ(Drain(), (std::vector<M>{{w, WM_USER}, {0, WM_QUIT}, {w, WM_USER + 1}, {w, WM_PAINT}, {w, WM_TIMER}}));
}

TEST_F(QueueTest, SentMessagesFromOtherThreadsComeBeforePosted) {
    FakeDriver driver;
    pm::SetDisplayDriver(&driver);
    HWND w = Child(HWND_DESKTOP, 1);
    Drain();
    Watchdog dog("sent before posted");
    std::thread other([&] {
        WinPostMsg(w, WM_USER, nullptr, nullptr);
        WinSendMsg(w, WM_USER + 1, nullptr, nullptr);
    });
    // Two wake-ups: the post, then the send's record. The queue is not
    // read meanwhile.
    ASSERT_TRUE(SpinUntil([&] { return driver.wakes >= 2; }));
    // The send is carried out during the drain by a call of the window's procedure, so it shows in
    // the recording and not in the list.
    pmtest::StartRecording();
    EXPECT_EQ(Drain(), (std::vector<std::pair<HWND, ULONG>>{{w, WM_USER}}));
    // A join before the drain would hang: the sender is blocked until this thread reads its queue.
    other.join();
    EXPECT_TRUE(msglog::MatchSequence(pmtest::StopRecording(), {{w, WM_USER + 1, kSent}}));
}

TEST_F(QueueTest, GetMsgEndsAtQuitAndPostToNoWindowReachesTheCaller) {
    EXPECT_TRUE(WinPostMsg(0, WM_USER, MPFROMLONG(7), nullptr));
    EXPECT_TRUE(WinPostMsg(0, WM_QUIT, nullptr, nullptr));
    EXPECT_TRUE(WinPostMsg(0, WM_USER + 1, nullptr, nullptr));
    EXPECT_FALSE(WinPostMsg(0x7FFFFFF0, WM_USER, nullptr, nullptr));
    Watchdog dog("get msg");
    QMSG q;
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.hwnd, 0u);
    EXPECT_EQ(q.msg, WM_USER);
    EXPECT_EQ(LONGFROMMP(q.mp1), 7u);
    // FALSE marks WM_QUIT, but q is still filled in. This call uses the quit up, so the next one
    // goes on to WM_USER + 1.
    EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_USER + 1);
}

TEST_F(QueueTest, FiltersSelectByWindowAndRange) {
    HWND a = Child(HWND_DESKTOP, 1);
    HWND b = Child(HWND_DESKTOP, 2);
    Drain();
    WinPostMsg(a, WM_USER, nullptr, nullptr);
    WinPostMsg(b, WM_USER + 5, nullptr, nullptr);
    QMSG q;
    ASSERT_TRUE(WinPeekMsg(hab, &q, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(q.hwnd, b);
    // WM_USER + 5 is still there because the peek above did not remove it; the older WM_USER for a
    // lies below the range.
    ASSERT_TRUE(WinPeekMsg(hab, &q, 0, WM_USER + 1, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(q.msg, WM_USER + 5);
    EXPECT_FALSE(WinPeekMsg(hab, &q, b, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, ADueTimerGivesOneTickHoweverLateItIsTaken) {
    pmtest::UseManualClock(true);
    HWND w = Child(HWND_DESKTOP, 1);
    Drain();
    int ticks = 0;
    SetHandler([&](HWND, ULONG msg, MPARAM mp1, MPARAM) -> MRESULT {
        if (msg == WM_TIMER && SHORT1FROMMP(mp1) == 3000) ++ticks;
        return kDefault;
    });
    WinStartTimer(hab, w, 3000, 1000);
    // At an interval of 1000 the clock reads 999, 1000, 6000, 6999 and 7000 after the steps. The
    // jump to 6000 passes five due times but gives one tick; the next comes at 7000.
    struct Step {
        ULONG advance;
        int ticks;
    } steps[] = {{999, 0}, {1, 1}, {5000, 1}, {999, 0}, {1, 1}};
    for (const Step& s : steps) {
        ticks = 0;
        pmtest::AdvanceClock(s.advance);
        pmtest::PumpMessages();
        EXPECT_EQ(ticks, s.ticks) << "after advancing " << s.advance;
    }
    // Starting it again replaces the interval.
    WinStartTimer(hab, w, 3000, 20000);
    ticks = 0;
    pmtest::AdvanceClock(19999);
    pmtest::PumpMessages();
    EXPECT_EQ(ticks, 0);
    pmtest::AdvanceClock(1);
    pmtest::PumpMessages();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(WinStopTimer(hab, w, 3000));
    EXPECT_FALSE(WinStopTimer(hab, w, 3000));
    ticks = 0;
    pmtest::AdvanceClock(100000);
    pmtest::PumpMessages();
    EXPECT_EQ(ticks, 0);
}

TEST_F(QueueTest, TimersOfDestroyedWindowsStop) {
    pmtest::UseManualClock(true);
    HWND w = Child(HWND_DESKTOP, 1);
    WinStartTimer(hab, w, 1, 10);
    // Nothing was drained before, so the empty queue below also shows that the pending first paint
    // went with the window.
    WinDestroyWindow(w);
    pmtest::AdvanceClock(10);
    QMSG q;
    EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, GetMsgWaitsForAPostFromAnotherThread) {
    HWND w = Child(HWND_DESKTOP, 1);
    Drain();
    Watchdog dog("wake by post");
    std::thread other([&] { WinPostMsg(w, WM_USER, nullptr, nullptr); });
    QMSG q;
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_USER);
    other.join();
}

TEST_F(QueueTest, GetMsgWaitsInTheDriverAndWakesForAnotherThread) {
    FakeDriver driver;
    pm::SetDisplayDriver(&driver);
    HWND w = Child(HWND_DESKTOP, 1);
    Drain();
    Watchdog dog("driver wait");
    std::thread other([&] {
        // Posting only after the driver's wait has begun makes sure that WinGetMsg found the queue
        // empty and had to be woken.
        SpinUntil([&] { return driver.waits >= 1; });
        WinPostMsg(w, WM_USER, nullptr, nullptr);
    });
    QMSG q;
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_USER);
    EXPECT_GE(driver.waits, 1);
    other.join();
}

TEST_F(QueueTest, PumpLeavesQuitForTheOuterLoop) {
    WinPostMsg(0, WM_QUIT, nullptr, nullptr);
    // If the pump used the quit up, the WinGetMsg below would have nothing to return.
    pmtest::PumpMessages();
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
}

TEST_F(QueueTest, OneQueuePerThread) {
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), 0u);
    EXPECT_TRUE(WinDestroyMsgQueue(hmq));
    EXPECT_FALSE(WinPostMsg(0, WM_USER, nullptr, nullptr));
    // With the old queue destroyed the thread may have a new one; hmq must name it, as the old
    // handle is dead.
    hmq = WinCreateMsgQueue(hab, 0);
    EXPECT_NE(hmq, 0u);
}

}  // namespace
}  // namespace coretest
