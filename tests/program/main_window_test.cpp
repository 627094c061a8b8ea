// The main window and the start-up thread, on a frame of the program's own
// making: what creation sets up, the orders the set-up thread keeps, and
// the messages the main window handles.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/container.h"
#include "platform/core/internal.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/main_window.h"
#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "support/program_fixture.h"
#include "support/program_reset.h"
#include "tasklist/task_list.h"
#include "view/views.h"

namespace {

namespace fs = std::filesystem;

// What the client window saw of the program's state at two moments.
struct Moment {
    bool seen = false;
    ULONG view = 0;
    ULONG delay = 0;
    HPOINTER icon = 0;
    ULONG columns = 0;
    ULONG attributes = 0;
    bool frameVisible = false;
};
Moment g_atTimerStart;
Moment g_atFirstShow;

Moment Capture() {
    CNRINFO info{};
    WinSendMsg(hwndContainer, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
    return Moment{true,
                  Settings.ulView,
                  Settings.ulDelay,
                  hptrRecordIcon,
                  info.cFields,
                  info.flWindowAttr,
                  WinIsWindowVisible(hwndFrame) != 0};
}

// The program's window procedure, watched.
MRESULT ObservedMain(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == UM_START_TIMER && !g_atTimerStart.seen) g_atTimerStart = Capture();
    if (msg == WM_SHOW && SHORT1FROMMP(mp1) == 1 && !g_atFirstShow.seen) g_atFirstShow = Capture();
    return MainControl(hwnd, msg, mp1, mp2);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = fs::temp_directory_path() / ("taskwart-main-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(config_);
        fs::create_directories(config_);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ResetPlatformAndProgram();
        RegisterTaskwartResources();
        g_atTimerStart = g_atFirstShow = Moment{};
        habMain = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(habMain, 0);
        hiniProfile = PrfOpenProfile(habMain, "Wart.INI");
        pmtest::UseManualClock(true);
        pmtest::SetMessageBoxResponder([this](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(answer_); });
    }
    void TearDown() override {
        if (hwndFrame != 0) WinDestroyWindow(hwndFrame);
        PrfCloseProfile(hiniProfile);
        ResetPlatformAndProgram();
        fs::remove_all(config_);
    }

    void Store(const SettingsRecord& stored) {
        PrfWriteProfileData(hiniProfile, "Taskwart", "Settings", const_cast<SettingsRecord*>(&stored), sizeof stored);
    }

    // Creates frame and client as the program does and waits until the
    // set-up thread has shown the frame and asked for the timer.
    void Create() {
        WinRegisterClass(habMain, "ObservedMain", ObservedMain, CS_SIZEREDRAW, 0);
        ULONG flags =
            FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON;
        hwndFrame =
            WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "ObservedMain", "Taskwart", 0, 0, ID_MAINWINDOW, &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        ASSERT_TRUE(pmtest::PumpUntil([] { return g_atTimerStart.seen && g_atFirstShow.seen; }, 10000))
            << "the set-up thread did not finish";
        pmtest::PumpMessages();
    }

    SWP FramePos() {
        SWP swp{};
        WinQueryWindowPos(hwndFrame, &swp);
        return swp;
    }

    static std::vector<TaskRecord*> Records() {
        std::vector<TaskRecord*> out;
        for (TaskRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) out.push_back(r);
        return out;
    }

    fs::path config_;
    HMQ hmq_ = 0;
    ULONG answer_ = MBID_OK;
};

TEST_F(MainWindowTest, SetUpThreadKeepsItsOrders) {
    SettingsRecord stored{};
    stored.ulView = 8;
    stored.fFlowed = 1;
    stored.ulDelay = 7;
    Store(stored);
    Create();

    // The settings are read before the timer is asked for ...
    EXPECT_EQ(g_atTimerStart.view, 8u);
    EXPECT_EQ(g_atTimerStart.delay, 7u);
    // ... and icon, columns and view are in place before the window shows
    // and the first refresh runs.
    EXPECT_TRUE(g_atFirstShow.frameVisible);
    EXPECT_NE(g_atFirstShow.icon, 0u);
    EXPECT_EQ(g_atFirstShow.columns, 6u);
    EXPECT_EQ(g_atFirstShow.attributes, 0x00058018u);
    TaskRecord* first = FirstRecord();
    ASSERT_NE(first, nullptr) << "the first show refreshes the list";
    EXPECT_EQ(first->core.hptrIcon, hptrRecordIcon);
    // The timer runs every 7 seconds.
    EXPECT_EQ(TicksAfter(6999), 0);
    EXPECT_EQ(TicksAfter(1), 1);
}

TEST_F(MainWindowTest, PlacementDefaultsReplaceOnlyZeroFields) {
    const struct {
        LONG x, y, cx, cy;
        LONG ex, ey, ecx, ecy;
    } cases[] = {
        {0, 0, 0, 0, 80, 180, 270, 240},
        {100, 50, 0, 300, 100, 50, 270, 300},
        {0, 60, 400, 300, 80, 60, 400, 300},
        {30, 0, 400, 300, 30, 180, 400, 300},
        // Partly off the screen (1024 x 768 without a display): brought on.
        {-20, -5, 400, 0, 0, 0, 400, 240},
        {900, 700, 400, 300, 624, 468, 400, 300},
        // Too small to read or use: brought up to the smallest size.
        {100, 50, 12, 8, 100, 50, 200, 110},
        {100, 50, 199, 300, 100, 50, 200, 300},
        {100, 50, 400, -3, 100, 50, 400, 110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.cx << "x" << c.cy);
        TearDown();
        SetUp();
        SettingsRecord stored{};
        stored.swp.x = c.x;
        stored.swp.y = c.y;
        stored.swp.cx = c.cx;
        stored.swp.cy = c.cy;
        stored.ulDelay = 5;
        Store(stored);
        Create();
        const SWP swp = FramePos();
        EXPECT_EQ(swp.x, c.ex);
        EXPECT_EQ(swp.y, c.ey);
        EXPECT_EQ(swp.cx, c.ecx);
        EXPECT_EQ(swp.cy, c.ecy);
        EXPECT_EQ(Settings.swp.x, c.ex);
        EXPECT_EQ(Settings.swp.cy, c.ecy);
    }
}

// The frame asks its client how small the user may size it: no smaller
// than the title bar and one row of the list need.
TEST_F(MainWindowTest, TheFrameCannotBeTrackedBelowTheSmallestSize) {
    Create();
    TRACKINFO track{};
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(hwndFrame, WM_QUERYTRACKINFO, MPVOID, MPFROMP(&track))));
    EXPECT_EQ(track.ptlMinTrackSize.x, 200);
    EXPECT_EQ(track.ptlMinTrackSize.y, 110);
}

TEST_F(MainWindowTest, FirstRunIsIconViewWithTheSortAndInfoCascades) {
    Create();
    EXPECT_EQ(Settings.ulView, 4u);
    auto checked = [](HWND menu, USHORT item) {
        return LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(item, TRUE), MPFROMSHORT(MIA_CHECKED))) != 0;
    };
    EXPECT_TRUE(checked(hwndBackgroundMenu, IDM_VIEW_ICON));
    EXPECT_FALSE(checked(hwndBackgroundMenu, IDM_VIEW_FLOWED));

    auto submenu = [](USHORT item) {
        MENUITEM mi{};
        WinSendMsg(hwndBackgroundMenu, MM_QUERYITEM, MPFROM2SHORT(item, TRUE), MPFROMP(&mi));
        return mi.hwndSubMenu;
    };
    const HWND sort = submenu(IDM_SORT);
    const HWND info = submenu(IDM_INFORMATION);
    const HWND view = submenu(IDM_VIEW);
    EXPECT_TRUE(WinQueryWindowULong(sort, QWL_STYLE) & MS_CONDITIONALCASCADE);
    EXPECT_TRUE(WinQueryWindowULong(info, QWL_STYLE) & MS_CONDITIONALCASCADE);
    EXPECT_FALSE(WinQueryWindowULong(view, QWL_STYLE) & MS_CONDITIONALCASCADE);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(sort, MM_QUERYDEFAULTITEMID, MPVOID, MPVOID)), IDM_SORT_NAME);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(info, MM_QUERYDEFAULTITEMID, MPVOID, MPVOID)), IDM_HELP);
    EXPECT_TRUE(checked(hwndBackgroundMenu, IDM_SORT_NAME));
    EXPECT_FALSE(checked(hwndBackgroundMenu, IDM_HELP));

    // Sorting leaves the mark on "Name".
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_SORT_PID), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_TRUE(checked(hwndBackgroundMenu, IDM_SORT_NAME));
    EXPECT_FALSE(checked(hwndBackgroundMenu, IDM_SORT_PID));
}

TEST_F(MainWindowTest, ShowSizeSaveAndTimerMessages) {
    Create();
    // Hidden: no refresh; shown: a refresh.
    RemoveAllTaskRecords();
    WinSendMsg(hwndClient, WM_SHOW, MPFROMSHORT(0), MPVOID);
    EXPECT_EQ(FirstRecord(), nullptr);
    WinSendMsg(hwndClient, WM_SHOW, MPFROMSHORT(1), MPVOID);
    EXPECT_NE(FirstRecord(), nullptr);

    WinSendMsg(hwndClient, WM_SIZE, MPVOID, MPFROM2SHORT(333, 222));
    SWP cnr{};
    WinQueryWindowPos(hwndContainer, &cnr);
    EXPECT_EQ(cnr.cx, 333);
    EXPECT_EQ(cnr.cy, 222);
    EXPECT_EQ(cnr.x, 0);
    EXPECT_EQ(cnr.y, 0);

    WinSetWindowPos(hwndFrame, 0, 11, 22, 300, 200, SWP_MOVE | SWP_SIZE);
    WinSendMsg(hwndClient, WM_SAVEAPPLICATION, MPVOID, MPVOID);
    EXPECT_EQ(FirstRecord(), nullptr) << "the list stays empty until the next refresh";
    EXPECT_EQ(Settings.swp.x, 11);
    EXPECT_EQ(Settings.swp.cy, 200);
    EXPECT_EQ(TicksAfter(5000), 1);
    EXPECT_NE(FirstRecord(), nullptr) << "the timer's refresh refills it";

    for (auto [delay, interval] : {std::pair{2u, 2000u}, {20u, 20000u}}) {
        Settings.ulDelay = delay;
        WinSendMsg(hwndClient, UM_START_TIMER, MPVOID, MPVOID);
        EXPECT_EQ(TicksAfter(interval - 1), 0);
        EXPECT_EQ(TicksAfter(1), 1);
    }
}

// A child of the test that can safely be ended.
pid_t SpawnSleeper() {
    pid_t pid = fork();
    if (pid == 0) {
        for (;;) pause();
    }
    return pid;
}

TEST_F(MainWindowTest, EndTaskAsksAndRemovesTheRecordAtOnce) {
    Create();
    const pid_t child = SpawnSleeper();
    ASSERT_GT(child, 0);
    RefreshTaskList();
    TaskRecord* record = RecordWithPid(static_cast<ULONG>(child));
    ASSERT_NE(record, nullptr);
    const std::string name = record->szName;

    MenuRecord = record;
    answer_ = MBID_CANCEL;
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_TASK_KILL), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    auto boxes = pmtest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Möchten Sie " + name + " \nwirklich abschießen?");
    EXPECT_EQ(boxes[0].style, MB_OKCANCEL | MB_ICONQUESTION | MB_MOVEABLE);
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "Cancel ends nothing";

    answer_ = MBID_OK;
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_TASK_KILL), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(MenuRecord, nullptr);
    for (TaskRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
        EXPECT_NE(r->ulPid, static_cast<ULONG>(child)) << "the record leaves the list at once";
    }
    // With the record gone, the command does nothing.
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_TASK_KILL), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_EQ(pmtest::MessageBoxes().size(), 2u);
}

// A refused kill keeps the record and says why; a process that has ended
// by itself since the last refresh (gone, or its id held by another
// process) leaves the list without a word, as after a successful end.
// Nothing reaches the child unless the kill went through.
TEST_F(MainWindowTest, EndTaskOfAGoneProcessRemovesItAndARefusedOneWarns) {
    enum class Obstacle { AccessDenied, AlreadyEnded, IdReused };
    const struct {
        Obstacle obstacle;
        const char* warning;  // null: no warning, the record is removed
    } cases[] = {
        {Obstacle::AccessDenied, "\nZugriff verweigert."},
        {Obstacle::AlreadyEnded, nullptr},
        {Obstacle::IdReused, nullptr},
    };
    Create();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.obstacle));
        const pid_t child = SpawnSleeper();
        ASSERT_GT(child, 0);
        RefreshTaskList();
        TaskRecord* record = RecordWithPid(static_cast<ULONG>(child));
        ASSERT_NE(record, nullptr);
        const std::string name = record->szName;
        switch (c.obstacle) {
        case Obstacle::AccessDenied:
            pmtest::InjectFault(pmtest::Fault::KillProcess);
            break;
        case Obstacle::AlreadyEnded:
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            break;
        case Obstacle::IdReused:
            record->ullStartTime += 1;
            break;  // the listed process was another
        }
        MenuRecord = record;
        const std::size_t boxesBefore = pmtest::MessageBoxes().size();
        WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_TASK_KILL), MPFROM2SHORT(CMDSRC_MENU, TRUE));

        const auto boxes = pmtest::MessageBoxes();
        const auto listed = Records();
        if (c.warning != nullptr) {
            ASSERT_EQ(boxes.size(), boxesBefore + 2) << "the question, then the warning";
            EXPECT_EQ(boxes.back().text, "Kann " + name + " nicht abschießen!" + c.warning);
            EXPECT_EQ(boxes.back().title, "Wichtig!");
            EXPECT_EQ(boxes.back().style, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
            EXPECT_EQ(MenuRecord, record) << "the record stays listed";
            EXPECT_EQ(std::count(listed.begin(), listed.end(), record), 1);
        } else {
            ASSERT_EQ(boxes.size(), boxesBefore + 1) << "the question alone, no warning";
            EXPECT_EQ(MenuRecord, nullptr);
            EXPECT_EQ(RecordWithPid(static_cast<ULONG>(child)), nullptr) << "the record leaves the list at once";
        }
        if (c.obstacle != Obstacle::AlreadyEnded) {
            EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the child was signalled";
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
}

// The last call of a service in the platform's call log ("" when none).
std::string LastCall(const std::string& service) {
    const auto log = pmtest::CallLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->rfind(service + " ", 0) == 0) return *it;
    }
    return "";
}

void Notify(USHORT code, MPARAM mp2) { WinSendMsg(hwndClient, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, code), mp2); }

// Enter switches to the task: in process-list mode through the switch entry
// of the record's process (none for a process without a window), in
// window-list mode through the record's own entry. Our own frame is in the
// window list, so this process has an entry and the child has none.
TEST_F(MainWindowTest, EnterOnARecordSwitchesToItsTask) {
    Create();
    const HSWITCH own = WinQuerySwitchHandle(0, static_cast<PID>(::getpid()));
    ASSERT_NE(own, 0u);
    const pid_t child = SpawnSleeper();
    ASSERT_GT(child, 0);
    const struct {
        ULONG switchList;
        ULONG pid;
        HSWITCH recordSwitch;
        HSWITCH expected;
    } cases[] = {
        {0, static_cast<ULONG>(::getpid()), 0, own},
        {0, static_cast<ULONG>(child), 0, 0},
        {1, static_cast<ULONG>(::getpid()), own, own},
        {1, static_cast<ULONG>(child), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.switchList << " pid " << c.pid);
        RemoveAllTaskRecords();
        Settings.fSwitchList = c.switchList;
        ClearSeenMarks();
        if (c.switchList == 0) {
            MergeProcessRecord("/bin/x", "/bin/x", 0, c.pid, 1, 1);
        } else {
            MergeSwitchRecord("x", "x", c.recordSwitch, c.pid, hwndFrame);
        }
        TaskRecord* record = FirstRecord();
        ASSERT_NE(record, nullptr);
        NOTIFYRECORDENTER enter{hwndContainer, 0, &record->core};
        Notify(CN_ENTER, &enter);
        EXPECT_EQ(CurrentRecord, record);
        EXPECT_EQ(LastCall("WinSwitchToProgram"), "WinSwitchToProgram hswitch=" + std::to_string(c.expected));
    }
    // Enter on empty space: no record, no switch.
    const std::size_t calls = pmtest::CallLog().size();
    NOTIFYRECORDENTER none{hwndContainer, 0, nullptr};
    Notify(CN_ENTER, &none);
    EXPECT_EQ(CurrentRecord, nullptr);
    EXPECT_EQ(pmtest::CallLog().size(), calls);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// The record popup: its target has source emphasis while it is open, and
// "~Umschalten..." is disabled for a process without a switch entry, in
// both modes; WM_MENUEND takes either emphasis away; command 102 then
// switches to the menu's task.
TEST_F(MainWindowTest, PopupsMarkTheirTargetAndTheRecordPopupPreparesSwitchTo) {
    Create();
    const HSWITCH own = WinQuerySwitchHandle(0, static_cast<PID>(::getpid()));
    const pid_t child = SpawnSleeper();
    ASSERT_GT(child, 0);
    struct Seen {
        HWND menu = 0;
        bool switchDisabled = false;
        bool recordMarked = false;
        bool containerMarked = false;
    } seen;
    TaskRecord* record = nullptr;
    pmtest::SetPopupMenuResponder([&](HWND menu) -> USHORT {
        seen.menu = menu;
        seen.switchDisabled =
            LONGFROMMR(WinSendMsg(hwndRecordMenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_TASK_SWITCH, TRUE),
                                  MPFROMSHORT(MIA_DISABLED))) != 0;
        seen.recordMarked = record != nullptr && (record->core.flRecordAttr & CRA_SOURCE) != 0;
        seen.containerMarked = pm::internal::ContainerFromWindow(hwndContainer)->SourceEmphasis();
        return 0;  // closed without a choice
    });
    const struct {
        ULONG switchList;
        ULONG pid;
        bool disabled;
    } cases[] = {
        {0, static_cast<ULONG>(::getpid()), false},
        {0, static_cast<ULONG>(child), true},
        {1, static_cast<ULONG>(::getpid()), false},
        {1, static_cast<ULONG>(child), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.switchList << " pid " << c.pid);
        RemoveAllTaskRecords();
        Settings.fSwitchList = c.switchList;
        ClearSeenMarks();
        MergeProcessRecord("/bin/x", "/bin/x", 0, c.pid, 1, 1);
        record = FirstRecord();
        record->hwndTask = hwndFrame;
        seen = Seen{};
        Notify(CN_CONTEXTMENU, record);
        EXPECT_EQ(seen.menu, hwndRecordMenu);
        EXPECT_EQ(seen.switchDisabled, c.disabled);
        EXPECT_TRUE(seen.recordMarked);
        EXPECT_FALSE(seen.containerMarked);
        EXPECT_EQ(record->core.flRecordAttr & CRA_SOURCE, 0u) << "WM_MENUEND took the emphasis away";
        EXPECT_EQ(MenuRecord, record);
        EXPECT_EQ(RecordPopupOpen, 0u);
    }

    // Command 102 after a popup over our own process: its switch entry in
    // process-list mode; the record's window, shown, in window-list mode.
    Settings.fSwitchList = 0;
    RemoveAllTaskRecords();
    ClearSeenMarks();
    MergeProcessRecord("/bin/x", "/bin/x", 0, static_cast<ULONG>(::getpid()), 1, 1);
    record = FirstRecord();
    record->hwndTask = hwndFrame;
    Notify(CN_CONTEXTMENU, record);
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_TASK_SWITCH), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_EQ(LastCall("WinSwitchToProgram"), "WinSwitchToProgram hswitch=" + std::to_string(own));
    Settings.fSwitchList = 1;
    WinShowWindow(hwndFrame, FALSE);
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_TASK_SWITCH), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_TRUE(WinIsWindowVisible(hwndFrame));

    // The background popup marks the whole container, until it ends.
    record = nullptr;
    seen = Seen{};
    Notify(CN_CONTEXTMENU, nullptr);
    EXPECT_EQ(seen.menu, hwndBackgroundMenu);
    EXPECT_TRUE(seen.containerMarked);
    EXPECT_FALSE(pm::internal::ContainerFromWindow(hwndContainer)->SourceEmphasis());
    EXPECT_EQ(BackgroundPopupOpen, 0u);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// A task that ends by itself while its question is open: the timer ticks
// inside the box, the refresh sweeps the record, and OK then ends nothing.
TEST_F(MainWindowTest, ATaskThatEndsWhileItsQuestionIsOpenIsLeftAlone) {
    Create();
    const pid_t child = SpawnSleeper();
    ASSERT_GT(child, 0);
    RefreshTaskList();
    MenuRecord = RecordWithPid(static_cast<ULONG>(child));
    ASSERT_NE(MenuRecord, nullptr);
    int turns = 0;
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall&) -> std::optional<ULONG> {
        if (++turns == 1) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            pmtest::AdvanceClock(5000);  // the next tick falls due inside the box
            return std::nullopt;
        }
        return MBID_OK;
    });
    const std::size_t calls = pmtest::CallLog().size();
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_TASK_KILL), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_GE(turns, 2);
    EXPECT_EQ(MenuRecord, nullptr) << "the refresh inside the box swept the record";
    EXPECT_EQ(pmtest::MessageBoxes().size(), 1u) << "no warning: nothing was tried";
    const auto log = pmtest::CallLog();
    for (std::size_t i = calls; i < log.size(); ++i) {
        EXPECT_EQ(log[i].rfind("DosKill", 0), std::string::npos) << log[i];
    }
}

// A warning box inside a refresh runs the timer; the refresh it would start
// is refused, so boxes never stack.
TEST_F(MainWindowTest, ARefreshIsNeverStartedInsideAnother) {
    Create();
    Settings.fSwitchList = 1;
    pmtest::InjectFault(pmtest::Fault::SubAllocMem, -1);
    int ticksInside = 0;
    int turns = 0;
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall&) -> std::optional<ULONG> {
        if (++turns == 1) {
            ticksInside = TicksAfter(5000) + TicksAfter(5000);
            return std::nullopt;
        }
        return MBID_OK;
    });
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_REFRESH), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_EQ(ticksInside, 2) << "the timer kept ticking inside the box";
    EXPECT_EQ(pmtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(FirstRecord(), nullptr);
    // Outside, the next tick refreshes again (and warns again).
    EXPECT_EQ(TicksAfter(5000), 1);
    EXPECT_EQ(pmtest::MessageBoxes().size(), 2u);
}

// The window manager closes the window while the End-task question is open
// and nobody answers it: the question ends as Cancel at once, no task is
// ended, and the program's own close path leaves WM_QUIT for the loop.
TEST_F(MainWindowTest, ACloseRequestDuringTheEndTaskQuestionEndsTheProgramAndNoTask) {
    Create();
    const pid_t child = SpawnSleeper();
    ASSERT_GT(child, 0);
    RefreshTaskList();
    MenuRecord = RecordWithPid(static_cast<ULONG>(child));
    ASSERT_NE(MenuRecord, nullptr);
    int turns = 0;
    pmtest::SetMessageBoxResponder([&](const pmtest::MessageBoxCall&) -> std::optional<ULONG> {
        if (++turns == 1) {
            pm::internal::RequestFrameClose(hwndFrame);  // as the display driver does
            return std::nullopt;
        }
        return MBID_OK;  // a user who comes back much later
    });
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_TASK_KILL), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_EQ(turns, 1) << "the close request answered the question; nobody had to";
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "closing the window ends no task";
    EXPECT_EQ(FirstRecord(), nullptr) << "QuitApplication ran";
    QMSG qmsg{};
    EXPECT_FALSE(WinGetMsg(habMain, &qmsg, 0, 0, 0)) << "WM_QUIT is waiting";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST_F(MainWindowTest, ExitAsksAndOnlyOkQuits) {
    Create();
    answer_ = MBID_CANCEL;
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_EXIT), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    QMSG qmsg{};
    EXPECT_FALSE(WinPeekMsg(habMain, &qmsg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_NE(FirstRecord(), nullptr);

    answer_ = MBID_OK;
    WinSetWindowPos(hwndFrame, 0, 44, 55, 300, 200, SWP_MOVE | SWP_SIZE);
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_EXIT), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_EQ(pmtest::MessageBoxes().back().text, "Möchten Sie Taskwart\nwirklich verlassen?");
    EXPECT_EQ(FirstRecord(), nullptr);
    EXPECT_EQ(Settings.swp.x, 44);
    EXPECT_FALSE(WinGetMsg(habMain, &qmsg, 0, 0, 0)) << "WM_QUIT is waiting";
}

TEST_F(MainWindowTest, QuitPostsOnlyToTheClientWhenNoDialogIsOpen) {
    Create();
    QMSG qmsg{};
    while (WinPeekMsg(habMain, &qmsg, 0, 0, 0, PM_REMOVE)) {
    }
    QuitApplication(hwndClient);
    std::vector<HWND> quitFor;
    while (WinPeekMsg(habMain, &qmsg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) quitFor.push_back(qmsg.hwnd);
    EXPECT_EQ(quitFor, std::vector<HWND>{hwndClient}) << "no WM_QUIT for a dialog that is not open";
}

}  // namespace
