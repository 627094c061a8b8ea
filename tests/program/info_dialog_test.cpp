// The Information dialog: the fields per list mode, following the
// selection and the timer, the open flag, and how it closes.
#include <unistd.h>

#include <cstring>
#include <functional>

#include "dialog_fixture.h"
#include "platform/core/container.h"
#include "dialogs/dialogs.h"
#include "tasklist/task_list.h"

namespace {

using pm::internal::DialogKey;

// Checks the task Information dialog by building records, opening the dialog through the menu
// command and reading its entry fields back. The data runs from a TaskRecord through MenuRecord at
// opening, and later through the record of the last emphasis change or timer refresh, into five
// texts. Settings.fSwitchList decides which fields carry values and which show a disabled "n/a".
// Records, dialog handle and open flag are globals, so a test that opens the dialog repeatedly has
// to close it in between.
class InfoDialogTest : public DialogTest {
protected:
    TaskRecord* Task(const char* name, const char* module, ULONG pid, ULONG priority, ULONG threads) {
        TaskRecord* r = InsertRecord(name, pid);
        std::strcpy(r->szModule, module);
        r->ulPriority = priority;
        r->ulThreads = threads;
        return r;
    }
    // Command 101 over a record, as its popup menu gives it.
    HWND OpenOn(TaskRecord* record) {
        // The command has no record parameter: it picks its task from MenuRecord, which must be
        // set first. If a dialog is already open, the handle returned is that of the old one.
        MenuRecord = record;
        Command(IDM_TASK_INFO);
        return hwndInfoDialog;
    }
    std::vector<std::string> Fields(HWND dlg) const {
        std::vector<std::string> out;
        // This relies on the control ids being consecutive in the order name, module, process id,
        // priority, threads. Every expected list in these tests uses that order, so renumbering
        // the ids breaks them.
        for (USHORT id = IDC_INFO_NAME; id <= IDC_INFO_THREADS; ++id) out.push_back(Text(dlg, id));
        return out;
    }
    std::vector<bool> Enablement(HWND dlg) const {
        std::vector<bool> out;
        for (USHORT id = IDC_INFO_NAME; id <= IDC_INFO_THREADS; ++id) out.push_back(Enabled(dlg, id));
        return out;
    }
};

// One list mode with what the dialog shows in it; both vectors are in the order of Fields() and
// Enablement().
struct ModeCase {
    ULONG switchList;
    std::vector<std::string> fields;
    std::vector<bool> enabled;
};

TEST_F(InfoDialogTest, ShowsTheMenuRecordsFieldsAsTheListModeHasThem) {
    const ModeCase cases[] = {
        {0, {"editor", "/usr/bin/editor", "1234567", "527", "3"}, {true, true, true, true, true}},
        {1, {"editor", "n/a", "1234567", "n/a", "n/a"}, {true, false, true, false, false}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.switchList);
        // The mode is set before opening because the fields are filled and enabled while the
        // dialog is created. Priority 0x020F is 2 * 256 + 15 and so appears as 527.
        Settings.fSwitchList = c.switchList;
        HWND dlg = OpenOn(Task("editor", "/usr/bin/editor", 1234567, 0x020F, 3));
        ASSERT_NE(dlg, 0u);
        EXPECT_EQ(InfoDialogOpen, 1u);
        EXPECT_TRUE(WinIsWindowVisible(dlg));
        EXPECT_EQ(Fields(dlg), c.fields);
        EXPECT_EQ(Enablement(dlg), c.enabled);
        EXPECT_EQ(pm::internal::EntryTextLimit(WinWindowFromID(dlg, IDC_INFO_MODULE)), 2048u);
        // Without this close the second case would get the first case's dialog back, since a
        // command while it is open does nothing.
        Post(dlg, WM_COMMAND, IDC_INFO_OK);
    }
}

TEST_F(InfoDialogTest, WindowListModeDisablesPriorityThreadsAndModuleInThisOrder) {
    Settings.fSwitchList = 1;
    TaskRecord* r = Task("Fenster", "Fenster", 42, 0, 0);
    // Recording starts before the command because the messages of interest are sent during
    // creation. The field handles are known only afterwards, so the filter is built from them when
    // the recording stops.
    pmtest::StartRecording();
    HWND dlg = OpenOn(r);
    const HWND pri = WinWindowFromID(dlg, IDC_INFO_PRIORITY), thr = WinWindowFromID(dlg, IDC_INFO_THREADS),
               mod = WinWindowFromID(dlg, IDC_INFO_MODULE);
    EXPECT_TRUE(msglog::MatchSequence(
        pmtest::StopRecording(),
        {{mod, EM_SETTEXTLIMIT, pmtest::Delivery::Sent, msglog::kParams, MPFROMSHORT(2048)},
         {pri, WM_ENABLE, pmtest::Delivery::Sent, msglog::kMp1, MPFROMSHORT(FALSE)},
         {thr, WM_ENABLE, pmtest::Delivery::Sent, msglog::kMp1, MPFROMSHORT(FALSE)},
         {mod, WM_ENABLE, pmtest::Delivery::Sent, msglog::kMp1, MPFROMSHORT(FALSE)}},
        msglog::Both(msglog::ToWindows({pri, thr, mod}), msglog::Without({WM_CREATE, WM_SHOW, WM_PAINT}))));
}

TEST_F(InfoDialogTest, FollowsTheRecordOfTheLastEmphasisChange) {
    TaskRecord* a = Task("erster", "/bin/erster", 100, 0x0200, 1);
    TaskRecord* b = Task("zweiter", "/bin/zweiter", 200, 0x0210, 7);
    HWND dlg = OpenOn(a);
    EXPECT_EQ(Text(dlg, IDC_INFO_NAME), "erster");
    // MenuRecord still points to the first task here, so the new texts can only come from the
    // emphasis change. 0x0210 reads as 528.
    Emphasis(b);
    EXPECT_EQ(Fields(dlg), (std::vector<std::string>{"zweiter", "/bin/zweiter", "200", "528", "7"}));
}

// The container's notifications reach the main window's procedure, as
// they do in the program.
MRESULT NotifyMainControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The notification is passed on with the client's handle instead of the owner's, so the
    // handler works as if its own container had sent it.
    if (msg == WM_CONTROL) return MainControl(hwndClient, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Typing the start of a name in the list selects that task as the arrow
// keys would: the dialog follows, and nothing is done to the task.
TEST_F(InfoDialogTest, FollowsATaskFoundByTyping) {
    WinRegisterClass(habMain, "NotifyMainControl", NotifyMainControl, 0, 0);
    const HWND owner =
        WinCreateWindow(HWND_OBJECT, "NotifyMainControl", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    // The fixture's container is replaced by one whose owner forwards notifications. The global
    // handle is changed before any record is inserted, so that the tasks land in the container
    // that is typed into.
    WinDestroyWindow(hwndContainer);
    hwndContainer = WinCreateWindow(owner, WC_CONTAINER, "", WS_VISIBLE | CCS_AUTOPOSITION | CCS_READONLY, 0, 0, 300,
                                    200, owner, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    ASSERT_NE(hwndContainer, 0u);
    TaskRecord* a = Task("erster", "/bin/erster", 100, 0x0200, 1);
    Task("zweiter", "/bin/zweiter", 200, 0x0210, 7);
    Task("Zwerg", "/bin/zwerg", 300, 0x0210, 2);
    HWND dlg = OpenOn(a);
    pmtest::UseManualClock(true);
    // The pause runs out first, so "zwe" begins a new search. The manual clock then stands still,
    // and the later "r" extends it to "zwer", which fits "Zwerg" whatever the case but no longer
    // "zweiter". No name starts with "r" alone.
    pmtest::AdvanceClock(pm::internal::kCnrTypeAheadPauseMs);
    const std::size_t calls = pmtest::CallLog().size();
    pm::internal::CnrTypeText(hwndContainer, "zwe");
    pmtest::PumpMessages();
    EXPECT_EQ(Text(dlg, IDC_INFO_NAME), "zweiter");
    pm::internal::CnrTypeText(hwndContainer, "r");
    pmtest::PumpMessages();
    EXPECT_EQ(Text(dlg, IDC_INFO_NAME), "Zwerg");
    for (std::size_t i = calls; i < pmtest::CallLog().size(); ++i) {
        EXPECT_EQ(pmtest::CallLog()[i].rfind("WinSwitchToProgram", 0), std::string::npos) << pmtest::CallLog()[i];
    }
    Post(dlg, WM_COMMAND, IDC_INFO_OK);
    // Both globals are cleared before CMA_FREE releases the records, or they would point to freed
    // memory. A count of 0 removes every record, and destroying the owner takes its child
    // container along.
    CurrentRecord = MenuRecord = nullptr;
    WinSendMsg(hwndContainer, CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE));
    WinDestroyWindow(owner);
}

TEST_F(InfoDialogTest, TimerTickShowsTheCurrentRecordsFreshValues) {
    RefreshTaskList();
    TaskRecord* self = nullptr;
    // This process is certain to be running, so its record survives the refresh that the tick
    // makes.
    for (TaskRecord* r : Records()) {
        if (r->ulPid == static_cast<ULONG>(::getpid())) self = r;
    }
    ASSERT_NE(self, nullptr);
    HWND dlg = OpenOn(self);
    Emphasis(self);
    self->ulThreads = 9999;  // the next refresh puts the real count back
    Tick();
    ASSERT_EQ(CurrentRecord, self);
    // The real thread count is not known in advance, so the text is compared with the refreshed
    // record; the next check proves that the planted 9999 was replaced.
    EXPECT_EQ(Text(dlg, IDC_INFO_THREADS), std::to_string(self->ulThreads));
    EXPECT_NE(Text(dlg, IDC_INFO_THREADS), "9999");
    EXPECT_EQ(Text(dlg, IDC_INFO_NAME), "program_tests");
}

TEST_F(InfoDialogTest, ModeChangedWhileOpenShowsTheNewModesLayoutAtTheNextUpdate) {
    TaskRecord* a = Task("prozess", "/bin/prozess", 300, 0x020F, 2);
    HWND dlg = OpenOn(a);
    Emphasis(a);
    // Changing the setting alone updates nothing; the emphasis change that follows makes the
    // dialog read the mode again. Going back must also enable the disabled fields.
    Settings.fSwitchList = 1;
    Emphasis(a);
    EXPECT_EQ(Fields(dlg), (std::vector<std::string>{"prozess", "n/a", "300", "n/a", "n/a"}));
    Settings.fSwitchList = 0;
    Emphasis(a);
    EXPECT_EQ(Fields(dlg), (std::vector<std::string>{"prozess", "/bin/prozess", "300", "527", "2"}));
    EXPECT_EQ(Enablement(dlg), (std::vector<bool>{true, true, true, true, true}));
}

TEST_F(InfoDialogTest, RemovedOrNoRecordShowsNotAvailableAndNeverReadsTheFreedRecord) {
    // The menu's record left the list before the command: the template's texts.
    HWND dlg = OpenOn(nullptr);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(Fields(dlg), (std::vector<std::string>{"n/a", "n/a", "n/a", "n/a", "n/a"}));
    Post(dlg, WM_COMMAND, IDC_INFO_OK);

    // The shown task ends: the refresh frees its record and the dialog
    // shows "n/a" instead of stale values.
    TaskRecord* gone = Task("beendet", "/bin/beendet", 4194000, 0x0200, 1);
    dlg = OpenOn(gone);
    Emphasis(gone);
    EXPECT_EQ(Text(dlg, IDC_INFO_NAME), "beendet");
    // The tick's refresh is expected to find no process with the invented id and so removes the
    // record. CurrentRecord must become null as well, or the dialog would read freed memory.
    Tick();
    EXPECT_EQ(CurrentRecord, nullptr);
    EXPECT_EQ(Fields(dlg), (std::vector<std::string>{"n/a", "n/a", "n/a", "n/a", "n/a"}));
}

TEST_F(InfoDialogTest, NumbersAreSignedDecimalOfAny32BitValue) {
    const std::pair<ULONG, const char*> cases[] = {
        {0, "0"}, {4194304, "4194304"}, {2147483647, "2147483647"}, {0x80000000u, "-2147483648"}, {0xFFFFFFFFu, "-1"}};
    TaskRecord* r = Task("zahl", "/bin/zahl", 1, 0, 0);
    HWND dlg = OpenOn(r);
    for (const auto& [value, text] : cases) {
        // The record is changed in place, and the emphasis change then makes the dialog format it
        // again. Values from 0x80000000 upwards wrap to negative: 0xFFFFFFFF gives -1.
        r->ulPid = r->ulPriority = r->ulThreads = value;
        Emphasis(r);
        EXPECT_EQ(Text(dlg, IDC_INFO_PID), text);
        EXPECT_EQ(Text(dlg, IDC_INFO_PRIORITY), text);
        EXPECT_EQ(Text(dlg, IDC_INFO_THREADS), text);
    }
}

TEST_F(InfoDialogTest, NameShowsItsFirst32CharactersAndTheModuleIsWhole) {
    std::string name, first32;
    // Each "ü" takes two bytes in UTF-8, so the 32 expected characters are 48 bytes long. A cut
    // after 32 bytes would stop in the middle of the eleventh "ü".
    for (int i = 0; i < 40; ++i) name += (i % 2) ? "ü" : "x";
    for (int i = 0; i < 32; ++i) first32 += (i % 2) ? "ü" : "x";
    const std::string module = "/opt/" + std::string(200, 'm') + "/bin/programm";
    HWND dlg = OpenOn(Task(name.c_str(), module.c_str(), 5, 0, 0));
    EXPECT_EQ(Text(dlg, IDC_INFO_NAME), first32);
    EXPECT_EQ(Text(dlg, IDC_INFO_MODULE), module);
}

TEST_F(InfoDialogTest, SecondCommandWhileOpenDoesNothing) {
    TaskRecord* a = Task("a", "/a", 1, 0, 0);
    TaskRecord* b = Task("b", "/b", 2, 0, 0);
    HWND dlg = OpenOn(a);
    // MenuRecord is now the second task, yet the same window comes back, loaded once and still
    // showing the first task.
    EXPECT_EQ(OpenOn(b), dlg);
    EXPECT_EQ(Calls("WinLoadDlg"), 1);
    EXPECT_EQ(Text(dlg, IDC_INFO_NAME), "a");
}

// One way of trying to close the dialog; the result is the value passed to WinDismissDlg and is
// compared only when the dialog closes.
struct CloseCase {
    const char* what;
    std::function<void(HWND)> act;
    bool closes;
    ULONG result;
};

TEST_F(InfoDialogTest, OkAndCloseCloseItEscapeDoesNot) {
    const CloseCase cases[] = {
        {"Escape", [](HWND d) { Key(d, DialogKey::Escape); }, false, 0},
        {"an unknown command", [](HWND d) { Post(d, WM_COMMAND, 77); }, false, 0},
        {"OK", [](HWND d) { Post(d, WM_COMMAND, IDC_INFO_OK); }, true, 2001},
        {"Enter presses OK", [](HWND d) { Key(d, DialogKey::Enter); }, true, 2001},
        {"the close button", [](HWND d) { Post(d, WM_CLOSE); }, true, 1001},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        HWND dlg = OpenOn(Task("t", "/t", 9, 0, 0));
        pmtest::StartRecording();
        c.act(dlg);
        pmtest::StopRecording();
        EXPECT_EQ(WinIsWindow(0, dlg) == 0, c.closes);
        EXPECT_EQ(InfoDialogOpen, c.closes ? 0u : 1u);
        if (c.closes) {
            EXPECT_EQ(Calls("WinDismissDlg hwnd=" + std::to_string(dlg) + " result=" + std::to_string(c.result)), 1);
            // The next command loads a fresh dialog.
            EXPECT_NE(OpenOn(Task("u", "/u", 10, 0, 0)), dlg);
        }
        // This closes the dialog that Escape or the unknown command left open, or the fresh one
        // loaded after a successful close, so that each case starts with none.
        Post(hwndInfoDialog, WM_COMMAND, IDC_INFO_OK);
    }
}

TEST_F(InfoDialogTest, HelpButtonAndF1ShowPanel106) {
    HWND dlg = OpenOn(Task("t", "/t", 9, 0, 0));
    pmtest::StartRecording();
    pm::internal::ButtonClick(WinWindowFromID(dlg, IDC_INFO_HELP));
    pmtest::PumpMessages();
    Key(dlg, DialogKey::Help);
    // The button and F1 each ask for the panel once, hence 106 twice, and neither closes the
    // dialog.
    EXPECT_EQ(HelpPanels(pmtest::StopRecording()), (std::vector<ULONG>{106, 106}));
    EXPECT_EQ(InfoDialogOpen, 1u);
}

}  // namespace
