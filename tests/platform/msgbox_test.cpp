// Message boxes: the record, the modal loop that keeps the thread running,
// WM_QUIT kept for the outer loop, the owner's thread and the driver.
#include <map>
#include <string>

#include "core_fixture.h"

namespace coretest {
namespace {

class MsgBoxTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        frame = StdWindow(&client);
        pmtest::PumpMessages();
    }
    HWND frame = 0;
    HWND client = 0;
};

TEST_F(MsgBoxTest, WithoutResponderABoxAnswersErrorAndIsRecorded) {
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "Text", "Wichtig!", 0, 0x4020), MBID_ERROR);
    auto boxes = pmtest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, frame);
    EXPECT_EQ(boxes[0].text, "Text");
    EXPECT_EQ(boxes[0].title, "Wichtig!");
    EXPECT_EQ(boxes[0].style, 0x4020u);
    EXPECT_TRUE(WinIsWindowEnabled(frame));
}

TEST_F(MsgBoxTest, TheLoopKeepsDispatchingTimersAndDisablesTheOwner) {
    pmtest::UseManualClock(true);
    WinStartTimer(hab, client, 3000, 1000);
    int ticks = 0;
    SetHandler([&](HWND, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (msg == WM_TIMER) ++ticks;
        return kDefault;
    });
    int turns = 0;
    bool ownerDisabled = false;
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall&) -> std::optional<ULONG> {
        ownerDisabled = !WinIsWindowEnabled(frame);
        if (++turns == 1) {
            pmtest::AdvanceClock(1000);
            return std::nullopt;
        }
        return ticks == 1 ? MBID_OK : MBID_CANCEL;
    });
    Watchdog dog("box loop");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "?", "Wichtig!", 0, MB_OKCANCEL), MBID_OK);
    EXPECT_EQ(turns, 2);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(WinIsWindowEnabled(frame));
}

TEST_F(MsgBoxTest, AQuitTakenInsideTheBoxIsPostedAgainForTheOuterLoop) {
    int turns = 0;
    int userSeen = 0;
    SetHandler([&](HWND, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (msg == WM_USER) ++userSeen;
        return kDefault;
    });
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall&) -> std::optional<ULONG> {
        if (++turns == 1) {
            WinPostMsg(0, WM_QUIT, nullptr, nullptr);
            WinPostMsg(client, WM_USER, nullptr, nullptr);
            return std::nullopt;
        }
        return MBID_OK;
    });
    Watchdog dog("quit in box");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "?", "Wichtig!", 0, MB_OK), MBID_OK);
    EXPECT_EQ(userSeen, 1);  // messages behind the quit still ran
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
}

// The session ends while a question is open: the client saves, the box
// ends unanswered, and the loop meets WM_QUIT next.
TEST_F(MsgBoxTest, TheEndOfTheSessionEndsAnOpenBoxUnanswered) {
    std::vector<ULONG> seen;
    SetHandler([&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (hwnd == client && (msg == WM_SAVEAPPLICATION || msg == WM_USER)) seen.push_back(msg);
        return kDefault;
    });
    int turns = 0;
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall&) -> std::optional<ULONG> {
        if (++turns == 1) {
            std::thread([] { pm::EndSession(); }).join();  // as the signal watcher does
            return std::nullopt;
        }
        return MBID_OK;  // nobody answers at the end of a session
    });
    Watchdog dog("session end in box");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "?", "Wichtig!", 0, MB_OKCANCEL), MBID_ERROR);
    EXPECT_EQ(seen, std::vector<ULONG>{WM_SAVEAPPLICATION});
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
    EXPECT_EQ(q.hwnd, client);
}

// The window manager closes the frame while questions are open (one asked
// from inside another): each box ends with its most cautious answer at
// once, and the frame's WM_CLOSE then ends the loop, with nobody answering.
TEST_F(MsgBoxTest, ACloseRequestOfTheFrameAnswersTheOpenBoxesAndCloses) {
    std::vector<ULONG> clientSaw;
    SetHandler([&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (hwnd == client && msg == WM_CLOSE) clientSaw.push_back(msg);
        return kDefault;  // PM's default: WM_CLOSE ends the thread's loop
    });
    std::map<std::string, int> asked;
    ULONG inner = 0;
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall& call) -> std::optional<ULONG> {
        const int turn = ++asked[call.text];
        if (call.text == "außen" && turn == 1) {
            inner = WinMessageBox(HWND_DESKTOP, frame, "innen", "Wichtig!", 0, MB_YESNO);
            return std::nullopt;
        }
        if (call.text == "innen" && turn == 1) {
            pm::internal::RequestFrameClose(frame);  // as the display driver does
            return std::nullopt;
        }
        return MBID_OK;  // what a user would answer much later
    });
    Watchdog dog("close request with open boxes");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "außen", "Wichtig!", 0, MB_OKCANCEL), MBID_CANCEL);
    EXPECT_EQ(inner, MBID_NO);
    EXPECT_EQ(asked["außen"], 1) << "the outer box was answered by the close request";
    EXPECT_EQ(asked["innen"], 1) << "the inner box was answered by the close request";
    EXPECT_EQ(clientSaw, std::vector<ULONG>{WM_CLOSE});
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0)) << "the close ends the loop";
    EXPECT_TRUE(pm::internal::OpenMessageBoxes().empty());
}

// The close request comes while a command that asks a question is still
// queued ahead of the frame's WM_CLOSE (a program lagging behind its input):
// the box opens after the request, its loop meets the WM_CLOSE, and the box
// ends with its most cautious answer so the program can end.
TEST_F(MsgBoxTest, ABoxOpenedAfterACloseRequestEndsWithTheClose) {
    std::vector<ULONG> clientSaw;
    ULONG answer = 0;
    SetHandler([&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (hwnd != client) return kDefault;
        if (msg == WM_CLOSE) clientSaw.push_back(msg);
        if (msg == WM_USER) answer = WinMessageBox(HWND_DESKTOP, frame, "Wirklich?", "Wichtig!", 0, MB_OKCANCEL);
        return kDefault;  // PM's default: WM_CLOSE ends the thread's loop
    });
    int turns = 0;
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall&) -> std::optional<ULONG> {
        if (++turns < 5) return std::nullopt;
        return MBID_OK;  // what a user would answer much later
    });
    WinPostMsg(client, WM_USER, nullptr, nullptr);
    pm::internal::RequestFrameClose(frame);  // as the display driver does
    Watchdog dog("close request before the box");
    QMSG q;
    while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q);
    EXPECT_EQ(q.msg, WM_QUIT) << "the close ends the loop";
    EXPECT_EQ(answer, MBID_CANCEL) << "the box was not ended by the close request";
    EXPECT_EQ(clientSaw, std::vector<ULONG>{WM_CLOSE});
    EXPECT_TRUE(pm::internal::OpenMessageBoxes().empty());
}

TEST_F(MsgBoxTest, ABoxOwnedByAnotherThreadsWindowRunsOnThatThread) {
    const auto mainThread = std::this_thread::get_id();
    std::thread::id askedOn;
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall&) -> std::optional<ULONG> {
        askedOn = std::this_thread::get_id();
        return MBID_OK;
    });
    Watchdog dog("box from another thread");
    std::atomic<ULONG> result{0};
    std::thread other(
        [&] { result = WinMessageBox(HWND_DESKTOP, frame, "Kann Spalten nicht einfügen!", "Wichtig!", 0, 0x4020); });
    ASSERT_TRUE(pmtest::PumpUntil([&] { return result.load() != 0; }));
    other.join();
    EXPECT_EQ(result, MBID_OK);
    EXPECT_EQ(askedOn, mainThread);
}

TEST_F(MsgBoxTest, TheDriverShowsTheBoxAndAnswersWithACommand) {
    FakeDriver driver;
    driver.boxAnswer = MBID_CANCEL;
    pm::SetDisplayDriver(&driver);
    pm::internal::MessageBoxInfo info;
    bool queried = false;
    // Read the box's contents the way the driver does, while it is open.
    SetHandler([&](HWND, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        if (msg == WM_USER && driver.box) queried = pm::internal::QueryMessageBox(driver.box, &info);
        return kDefault;
    });
    WinPostMsg(client, WM_USER, nullptr, nullptr);
    Watchdog dog("driver box");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "Wirklich?", "Wichtig!", 0, 0x4011), MBID_CANCEL);
    ASSERT_TRUE(queried);
    EXPECT_EQ(info.owner, frame);
    EXPECT_EQ(info.text, "Wirklich?");
    EXPECT_EQ(info.title, "Wichtig!");
    ASSERT_EQ(info.buttons.size(), 2u);
    EXPECT_EQ(info.buttons[0].text, "OK");
    EXPECT_EQ(info.buttons[1].text, "Abbrechen");
    EXPECT_EQ(info.buttons[1].id, MBID_CANCEL);
}

}  // namespace
}  // namespace coretest
