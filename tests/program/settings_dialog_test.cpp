// The Settings dialog: hidden list while open, the interval's spin button,
// the mode buttons taking effect at the click, and what OK, Cancel and
// close do to the list and the timer.
#include <functional>

#include "dialog_fixture.h"
#include "dialogs/dialogs.h"

namespace {

using pm::internal::DialogKey;

// Drives the dialog through messages, clicks and keys, and reads the outcome from Settings, the
// call log and the timer. Open() starts a fresh recording, sends the menu command and keeps the
// dialog's handle in dlg_, which Spin() and Checked() use, so it has to come first in a test. The
// handle is kept after the dialog is gone; that lets a test ask whether the window still exists
// and find its dismissal in the log.
class SettingsDialogTest : public DialogTest {
protected:
    HWND Open() {
        pmtest::StartRecording();  // clears the call log too
        Command(IDM_SETTINGS);
        // The dialog is found as the topmost desktop window, so nothing else may come to the front
        // between the command and this query.
        dlg_ = pm::internal::DialogOf(WinQueryWindow(HWND_DESKTOP, QW_TOP));
        return dlg_;
    }
    // The container's own visibility (the test's client is an object window).
    static bool ContainerShown() { return (WinQueryWindowULong(hwndContainer, QWL_STYLE) & WS_VISIBLE) != 0; }
    HWND Spin() const { return WinWindowFromID(dlg_, IDC_SET_DELAY); }
    bool Checked(USHORT id) const {
        // BM_QUERYCHECK can also answer 2 for the indeterminate state; only 1 counts as checked
        // here.
        return LONGFROMMR(WinSendMsg(WinWindowFromID(dlg_, id), BM_QUERYCHECK, MPVOID, MPVOID)) == 1;
    }

    HWND dlg_ = 0;
};

// The first two values go into Settings before the dialog opens; the other three are what it must
// show.
struct InitCase {
    ULONG delay;
    ULONG switchList;
    const char* shown;
    USHORT checked;
    USHORT unchecked;
};

TEST_F(SettingsDialogTest, OpensWithTheListHiddenAndShowsTheCurrentSettings) {
    // A stored interval of 0 is shown as "5". In the third case only the low word counts:
    // 0x00070000 | 20 is shown as "20".
    const InitCase cases[] = {
        {0, 0, "5", IDC_SET_PROCESSLIST, IDC_SET_SWITCHLIST},
        {12, 1, "12", IDC_SET_SWITCHLIST, IDC_SET_PROCESSLIST},
        {0x00070000u | 20, 0, "20", IDC_SET_PROCESSLIST, IDC_SET_SWITCHLIST},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.shown);
        Settings.ulDelay = c.delay;
        Settings.fSwitchList = c.switchList;
        ASSERT_NE(Open(), 0u);
        EXPECT_EQ(SettingsDialogOpen, 1u);
        EXPECT_FALSE(ContainerShown());
        pm::internal::SpinInfo spin;
        ASSERT_TRUE(pm::internal::QuerySpin(Spin(), &spin));
        EXPECT_EQ(spin.lower, 2);
        EXPECT_EQ(spin.upper, 20);
        EXPECT_EQ(spin.text, c.shown);
        EXPECT_TRUE(Checked(c.checked));
        EXPECT_FALSE(Checked(c.unchecked));
        // Cancelling ends each round, so the next Open() loads a new dialog with the next
        // settings.
        Post(dlg_, WM_COMMAND, IDC_SET_CANCEL);
        EXPECT_TRUE(ContainerShown());
    }
}

TEST_F(SettingsDialogTest, ModeClickTakesEffectAtOnceAndCancelKeepsItButNotTheInterval) {
    pmtest::UseManualClock(true);
    Settings.ulDelay = 5;
    // Starts the 5 second timer under the manual clock, so that the end of the test can tell
    // whether the same timer is still running.
    MainControl(hwndClient, UM_START_TIMER, MPVOID, MPVOID);
    Open();
    // The mode is stored by the click itself, before any OK, and the other button loses its check.
    pm::internal::ButtonClick(WinWindowFromID(dlg_, IDC_SET_SWITCHLIST));
    EXPECT_EQ(Settings.fSwitchList, 1u);
    EXPECT_FALSE(Checked(IDC_SET_PROCESSLIST));
    // 17 is within 2 to 20, so an interval of 5 afterwards means the typed value was dropped and
    // not clamped.
    pm::internal::SpinTyped(Spin(), "17");
    Post(dlg_, WM_COMMAND, IDC_SET_CANCEL);
    EXPECT_FALSE(WinIsWindow(0, dlg_));
    EXPECT_EQ(SettingsDialogOpen, 0u);
    EXPECT_EQ(Settings.fSwitchList, 1u);
    EXPECT_EQ(Settings.ulDelay, 5u);
    // Open() cleared the log after the timer had been started, so 0 means that neither the dialog
    // nor Cancel touched the timer.
    EXPECT_EQ(Calls("WinStartTimer") + Calls("WinStopTimer"), 0);
    // The Cancel button dismisses with 2001; closing the window gives 1001, as a later test
    // checks.
    EXPECT_EQ(Calls("WinDismissDlg hwnd=" + std::to_string(dlg_) + " result=2001"), 1);
    EXPECT_EQ(TicksAfter(5000), 1);
}

TEST_F(SettingsDialogTest, OkStoresTheIntervalRebuildsTheListAndRestartsTheTimer) {
    pmtest::UseManualClock(true);
    Settings.ulDelay = 5;
    MainControl(hwndClient, UM_START_TIMER, MPVOID, MPVOID);
    // Puts a record into the list beforehand, so that the rebuild has old content to throw away.
    InsertRecord("vorher", 4194001);
    Open();
    // The keyboard way: the field takes "10", Enter presses OK.
    pm::internal::SpinTyped(Spin(), "10");
    Key(dlg_, DialogKey::Enter);
    // Ends the message recording before the checks; the call log can still be read afterwards.
    const auto got = pmtest::StopRecording();

    EXPECT_FALSE(WinIsWindow(0, dlg_));
    EXPECT_EQ(SettingsDialogOpen, 0u);
    EXPECT_EQ(Settings.ulDelay, 10u);
    EXPECT_TRUE(ContainerShown());
    // The list is emptied with one removal of everything, then filled anew.
    const auto toContainer = msglog::Select(got, [](const pmtest::RecordedMsg& m) {
        return m.hwnd == hwndContainer && (m.msg == CM_REMOVERECORD || m.msg == CM_INSERTRECORD);
    });
    // Guards the two indexed checks. Only a lower bound is given, since the number of inserts is
    // not fixed here.
    ASSERT_GE(toContainer.size(), 2u);
    EXPECT_EQ(toContainer[0].msg, CM_REMOVERECORD);
    EXPECT_EQ(toContainer[0].mp1, nullptr);
    // A record count of 0 means all records, which is why mp1 carries no array. CMA_FREE also
    // releases their memory.
    EXPECT_EQ(toContainer[0].mp2, MPFROM2SHORT(0, CMA_FREE));
    EXPECT_EQ(toContainer[1].msg, CM_INSERTRECORD);
    // Pointer, timer and dismissal in the order the dialog makes them.
    std::vector<std::string> calls;
    for (const std::string& call : pmtest::CallLog()) {
        // rfind with position 0 is a prefix test. Other calls in the log are passed over, so only
        // the relative order of these four matters.
        if (call.rfind("WinSetPointer", 0) == 0 || call.rfind("WinStopTimer", 0) == 0 ||
            call.rfind("WinStartTimer", 0) == 0 || call.rfind("WinDismissDlg", 0) == 0) {
            // Keeps the function name up to the first space and drops the arguments, which are
            // checked separately.
            calls.push_back(call.substr(0, call.find(' ')));
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"WinSetPointer", "WinStopTimer", "WinStartTimer", "WinDismissDlg"}));
    EXPECT_EQ(Calls("WinStartTimer hwnd=" + std::to_string(hwndClient) + " id=3000 ms=10000"), 1);
    // The interval of 10 is 10000 ms. The two calls add up: nothing after 9999 ms, then one tick
    // with the last millisecond.
    EXPECT_EQ(TicksAfter(9999), 0);
    EXPECT_EQ(TicksAfter(1), 1);
}

struct TypedCase {
    const char* typed;
    ULONG stored;
};

TEST_F(SettingsDialogTest, OkKeepsTheIntervalWithin2To20WhateverWasTyped) {
    // Numbers are clamped: 50 becomes 20, and 1, 0 and -4 become 2. Text that is no number, or
    // none at all, leaves the old 7, which differs from both limits and so cannot be mistaken for
    // a clamped value.
    const TypedCase cases[] = {{"50", 20}, {"1", 2}, {"0", 2}, {"-4", 2}, {"abc", 7}, {"", 7}, {"20", 20}, {"2", 2}};
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Settings.ulDelay = 7;
        Open();
        pm::internal::SpinTyped(Spin(), c.typed);
        Post(dlg_, WM_COMMAND, IDC_SET_OK);
        EXPECT_EQ(Settings.ulDelay, c.stored);
        // Open() clears the log in each round, so the count is 1 and not a running total. The
        // timer is restarted even when the interval stays the same: "abc" gives ms=7000.
        EXPECT_EQ(Calls("WinStartTimer hwnd=" + std::to_string(hwndClient) +
                        " id=3000 ms=" + std::to_string(c.stored * 1000)),
                  1);
    }
}

TEST_F(SettingsDialogTest, CloseActsAsCancelEscapeAndSecondCommandDoNothing) {
    Settings.ulDelay = 5;
    Open();
    // Escape must leave the dialog open; only the Cancel button and WM_CLOSE give it up.
    Key(dlg_, DialogKey::Escape);
    EXPECT_TRUE(WinIsWindow(0, dlg_));
    Command(IDM_SETTINGS);
    // The one load is that of Open(); the command sent while the dialog is up must not load a
    // second one.
    EXPECT_EQ(Calls("WinLoadDlg"), 1);
    Post(dlg_, WM_CLOSE);
    EXPECT_FALSE(WinIsWindow(0, dlg_));
    EXPECT_EQ(SettingsDialogOpen, 0u);
    EXPECT_TRUE(ContainerShown());
    EXPECT_EQ(Calls("WinDismissDlg hwnd=" + std::to_string(dlg_) + " result=1001"), 1);
    EXPECT_EQ(Settings.ulDelay, 5u);
}

TEST_F(SettingsDialogTest, KeyboardChoosesTheWindowListAndHelpShowsPanel31101) {
    Open();
    // Tab from the spin button to the process-list button, Down to the other.
    for (USHORT expected : {IDC_SET_OK, IDC_SET_HELP, IDC_SET_CANCEL, IDC_SET_PROCESSLIST}) {
        // The stops follow the order of the controls in the dialog template.
        Key(dlg_, DialogKey::Tab);
        EXPECT_EQ(pm::internal::DialogFocus(dlg_), WinWindowFromID(dlg_, expected));
    }
    // Within the group an arrow key moves the focus and also selects, so the mode changes here
    // without a click or OK.
    Key(dlg_, DialogKey::Down);
    EXPECT_EQ(Settings.fSwitchList, 1u);
    EXPECT_TRUE(Checked(IDC_SET_SWITCHLIST));
    pmtest::StartRecording();
    Key(dlg_, DialogKey::Help);
    pm::internal::ButtonClick(WinWindowFromID(dlg_, IDC_SET_HELP));
    // Delivers what the key and the click have posted; without it the recording could end before
    // the help requests are handled.
    pmtest::PumpMessages();
    // Two equal entries: one from the help key, one from the Help button.
    EXPECT_EQ(HelpPanels(pmtest::StopRecording()), (std::vector<ULONG>{31101, 31101}));
    EXPECT_TRUE(WinIsWindow(0, dlg_));
}

}  // namespace
