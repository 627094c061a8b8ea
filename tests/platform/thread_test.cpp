// Threads: cross-thread sends, operations carried out by the owner thread,
// DosCreateThread/DosExit, and the start-up pattern of a set-up thread.
#include <algorithm>

#include "core_fixture.h"

namespace coretest {
namespace {

// Lets a second thread send to, change or destroy windows and checks on which thread, and when,
// the work is done. A request from outside blocks its caller until the owner reads its queue or
// waits in a send of its own, and then the result travels back. The main thread therefore has to
// pump, or destroy its queue, before it joins a thread that still waits for it. Flags polled while
// both threads run are atomic; plain results are read after the join.
class ThreadTest : public CoreTest {};

TEST_F(ThreadTest, ASendFromAnotherThreadCompletesOnlyWhenTheOwnerTakesIt) {
    FakeDriver driver;  // counts the wake-up that the send causes
    pm::SetDisplayDriver(&driver);
    HWND w = Child(HWND_DESKTOP, 1);
    pmtest::PumpMessages();
    const auto mainThread = std::this_thread::get_id();
    std::thread::id handledOn;
    SetHandler([&](HWND, ULONG msg, MPARAM mp1, MPARAM) -> MRESULT {
        if (msg != WM_USER) return kDefault;
        handledOn = std::this_thread::get_id();
        return MRFROMLONG(LONGFROMMP(mp1) + 1);
    });
    Watchdog dog("cross-thread send");
    std::atomic<bool> done{false};
    ULONG result = 0;
    std::thread other([&] {
        result = LONGFROMMR(WinSendMsg(w, WM_USER, MPFROMLONG(41), nullptr));
        done = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return driver.wakes >= 1; }));
    EXPECT_FALSE(done);  // the owner has not read its queue yet
    // Pumping is what carries out the send. Joining first would deadlock, as the other thread
    // waits for this one to read its queue.
    ASSERT_TRUE(pmtest::PumpUntil([&] { return done.load(); }));
    other.join();
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(handledOn, mainThread);
}

TEST_F(ThreadTest, ThreadsSendingToEachOtherDoNotDeadlock) {
    HWND mine = Child(HWND_DESKTOP, 1);
    pmtest::PumpMessages();
    std::atomic<HWND> theirs{0};
    std::atomic<bool> stop{false};
    SetHandler([&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM) -> MRESULT {
        if (msg != WM_USER) return kDefault;
        // The other thread's window asks back while our send waits.
        if (hwnd == theirs.load()) return MRFROMLONG(LONGFROMMR(WinSendMsg(mine, WM_USER, mp1, nullptr)) * 2);
        return MRFROMLONG(LONGFROMMP(mp1) + 1);
    });
    Watchdog dog("mutual sends");
    std::thread other([&] {
        HAB h = WinInitialize(0);
        HMQ q = WinCreateMsgQueue(h, 0);
        // Created on this thread, the window belongs to it, so messages sent to it are handled
        // here. Storing the handle also tells the main thread that the queue is ready.
        theirs = WinCreateWindow(HWND_OBJECT, kClientClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
        QMSG m;
        while (!stop && WinGetMsg(h, &m, 0, 0, 0)) WinDispatchMsg(h, &m);
        WinDestroyMsgQueue(q);
        WinTerminate(h);
    });
    ASSERT_TRUE(SpinUntil([&] { return theirs.load() != 0; }));
    // The other thread handles this send and sends 20 back to mine. The main thread answers 21
    // while still waiting here, and doubling gives 42.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(theirs, WM_USER, MPFROMLONG(20), nullptr)), 42u);
    // The flag must be set before the post. In the other order the loop could dispatch the
    // message, find stop still false and block in WinGetMsg for good.
    stop = true;
    WinPostMsg(theirs, WM_USER + 1, nullptr, nullptr);
    other.join();
}

TEST_F(ThreadTest, SenderWakesWithZeroWhenTheTargetQueueGoes) {
    FakeDriver driver;
    pm::SetDisplayDriver(&driver);
    HWND w = Child(HWND_DESKTOP, 1);
    SetHandler([](HWND, ULONG msg, MPARAM, MPARAM) -> MRESULT { return msg == WM_USER ? MRFROMLONG(9) : kDefault; });
    Watchdog dog("dead queue");
    // Starts as nonzero so that the null checked below can come only from the send; a delivered
    // message would have given 9.
    MRESULT result = MRFROMLONG(1);
    std::thread other([&] { result = WinSendMsg(w, WM_USER, nullptr, nullptr); });
    ASSERT_TRUE(SpinUntil([&] { return driver.wakes >= 1; }));
    pm::SetDisplayDriver(nullptr);
    // The queue is destroyed with the send still unread in it. That releases the sender with a
    // zero result and takes the thread's windows along.
    WinDestroyMsgQueue(hmq);
    other.join();
    EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(WinIsWindow(hab, w));
}

// Operations on a window from another thread run on the window's thread.
TEST_F(ThreadTest, OperationsFromAnotherThreadAreCarriedOutByTheOwner) {
    HWND client = 0;
    HWND frame = StdWindow(&client);
    pmtest::PumpMessages();
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::pair<ULONG, bool>> seen;  // message, on the main thread
    SetHandler([&](HWND, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        // The vector has no lock: it relies on the handler running on the main thread, which is
        // the very thing the second value checks.
        if (msg == WM_SIZE || msg == WM_SHOW || msg == WM_DESTROY || msg == WM_PRESPARAMCHANGED)
            seen.emplace_back(msg, std::this_thread::get_id() == mainThread);
        return kDefault;
    });
    Watchdog dog("owner thread operations");
    std::atomic<int> step{0};
    std::thread other([&] {
        WinSetPresParam(client, PP_FONTNAMESIZE, 7, const_cast<char*>("8.Helv"));
        WinSetWindowText(frame, "Neu");
        WinSetWindowPos(frame, 0, 80, 180, 270, 240, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        step = 1;
        // The call returns after the owner has destroyed the window, so step 2 means that no
        // request is left to pump for.
        WinDestroyWindow(frame);
        step = 2;
    });
    ASSERT_TRUE(pmtest::PumpUntil([&] { return step.load() == 2; }));
    other.join();
    std::vector<std::pair<ULONG, bool>> expected = {
        {WM_PRESPARAMCHANGED, true}, {WM_SIZE, true}, {WM_SHOW, true}, {WM_DESTROY, true}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(WinIsWindow(hab, frame));
}

TEST_F(ThreadTest, DosCreateThreadPassesItsParameterAndDosExitEndsOnlyThatThread) {
    // Static because the thread function is a lambda without captures. Statics outlive a run of
    // the test, so both are reset below.
    static std::atomic<ULONG> got{0};
    static std::atomic<bool> afterExit{false};
    got = 0;
    afterExit = false;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(
                  &tid,
                  [](ULONG param) {
                      got = param;
                      DosExit(EXIT_THREAD, 1);
                      afterExit = true;  // never runs
                  },
                  1234, CREATE_READY, 4096),
              NO_ERROR);
    EXPECT_NE(tid, 0u);
    ASSERT_TRUE(pmtest::PumpUntil([] { return got.load() == 1234; }));
    EXPECT_FALSE(afterExit);

    // The injected fault makes the next creation report an error, whatever its arguments.
    pmtest::InjectFault(pmtest::Fault::CreateThread);
    EXPECT_NE(DosCreateThread(
                  &tid, [](ULONG) {}, 0, CREATE_READY, 4096),
              NO_ERROR);
}

// The program's start-up: the client's WM_CREATE starts a thread that gets
// its own queue, works on the main thread's windows synchronously, posts
// to the client and shows the frame. Its first request is served only
// after the creation has finished, when the main loop runs.
HWND g_client = 0;
HWND g_frame = 0;
std::atomic<bool> g_threadDone{false};

void SetupThread(ULONG hwndClient) {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND client = hwndClient;
    HWND frame = WinQueryWindow(client, QW_PARENT);
    // Blocks until the main thread takes the message, which holds back everything below until the
    // creation is over. That is why "send" is certain to be the first event.
    WinSendMsg(client, WM_USER + 2, nullptr, nullptr);
    WinPostMsg(client, WM_USER + 1, nullptr, nullptr);
    WinSetWindowPos(frame, 0, 80, 180, 270, 240, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    WinDestroyMsgQueue(hmq);
    // Has to come before DosExit, which does not return. It says that the work is done, not that
    // the thread has ended.
    g_threadDone = true;
    DosExit(EXIT_THREAD, 1);
}

TEST_F(ThreadTest, SetupThreadRequestsRunAfterCreationInTheMainLoop) {
    g_threadDone = false;
    std::vector<std::string> events;
    // A plain bool is enough: the creation and the sent messages are both handled on the main
    // thread. A send served too early would find it true and be recorded as "send during create".
    bool creating = false;
    SetHandler([&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        switch (msg) {
        case WM_CREATE: {
            creating = true;
            TID tid;
            DosCreateThread(&tid, SetupThread, hwnd, CREATE_READY, 4096);
            // Give the thread every chance to overtake us.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            creating = false;
            return nullptr;
        }
        case WM_USER + 2:
            events.push_back(creating ? "send during create" : "send");
            return nullptr;
        case WM_USER + 1:
            events.push_back("start timer");
            return nullptr;
        case WM_SHOW:
            events.push_back("show");
            return nullptr;
        default:
            return kDefault;
        }
    });
    Watchdog dog("set-up thread");
    g_frame = StdWindow(&g_client);
    ASSERT_TRUE(pmtest::PumpUntil([] { return g_threadDone.load(); }));
    // The thread being done does not prove that its posted WM_USER + 1 was dispatched, so whatever
    // is left is pumped before counting.
    pmtest::PumpMessages();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "send");
    // The post and the placement race each other; both arrive.
    std::sort(events.begin() + 1, events.end());
    // Only the last two entries were sorted, which puts "show" before "start timer" whichever came
    // first.
    EXPECT_EQ(events, (std::vector<std::string>{"send", "show", "start timer"}));
    EXPECT_TRUE(WinIsWindowVisible(g_client));
}

}  // namespace
}  // namespace coretest
