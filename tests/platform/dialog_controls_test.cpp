// The standard controls inside a dialog and the dialog keyboard: radio
// groups, the spin button's limits and typed text, the entry field's
// character limit, and what each key does.
#include <string>
#include <vector>

#include "core_fixture.h"
#include "platform/core/controls.h"
#include "platform/core/dialog.h"

namespace coretest {
namespace {

using pm::internal::DialogKey;

// The template is registered, loaded and later unregistered under this one id, so SetUp and
// TearDown have to agree on it.
constexpr USHORT kDlgId = 701;
// Marks a visible control that Tab can land on. The label and the group box lack it and are passed
// over.
constexpr ULONG kTab = WS_VISIBLE | WS_TABSTOP;
// kCancel differs from DID_CANCEL, so the key table can tell Escape's command from a press of the
// cancel button.
enum : USHORT { kName = 10, kField = 11, kSpin = 12, kBox = 13, kOk = 14, kHelp = 15, kCancel = 16, kA = 17, kB = 18 };

// Like the settings dialog: a field group, a spin group, then one group
// of push buttons and radio buttons that starts at a group box.
const DlgItemTemplate kItems[] = {
    {WC_STATIC, "~Name:", WS_VISIBLE | WS_GROUP | SS_TEXT, 2, 80, 30, 8, kName},
    {WC_ENTRYFIELD, "", kTab | WS_GROUP, 40, 80, 60, 8, kField},
    {WC_SPINBUTTON, "", kTab | WS_GROUP | SPBS_NUMERICONLY | SPBS_MASTER, 40, 66, 40, 12, kSpin},
    {WC_STATIC, "Modus", WS_VISIBLE | WS_GROUP | SS_GROUPBOX, 2, 20, 120, 40, kBox},
    {WC_BUTTON, "OK", kTab | BS_DEFAULT, 4, 2, 30, 14, kOk},
    {WC_BUTTON, "Hilfe...", kTab | BS_HELP, 40, 2, 30, 14, kHelp},
    {WC_BUTTON, "~Abbrechen", kTab, 76, 2, 30, 14, kCancel},
    {WC_BUTTON, "Eins", kTab | BS_AUTORADIOBUTTON, 6, 40, 60, 10, kA},
    {WC_BUTTON, "~Zwei", kTab | BS_AUTORADIOBUTTON, 6, 28, 60, 10, kB},
};
// The 9 is the number of entries in kItems and has to follow when an item is added or removed.
const DlgTemplate kTemplate{437, "Tasten", WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, 0, 0, 130, 95, kItems, 9};

// The null result ends these messages here. WinDefDlgProc would dismiss the dialog on WM_COMMAND,
// and the key table drives a single dialog through all its rows.
MRESULT DlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Every command is ignored, so Escape and the buttons leave it open.
    if (msg == WM_COMMAND || msg == WM_CONTROL || msg == WM_HELP) return nullptr;
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogControlsTest : public CoreTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it creates the message queue that must exist before
        // the dialog is loaded.
        CoreTest::SetUp();
        // The size covers the DlgTemplate alone. Its items are reached through a pointer, and both
        // objects are static, so they outlive every test.
        PmRegisterResource(RT_DIALOG, kDlgId, &kTemplate, sizeof kTemplate);
        dlg_ = WinLoadDlg(HWND_DESKTOP, 0, DlgProc, 0, kDlgId, nullptr);
        ASSERT_NE(dlg_, 0u);
    }
    void TearDown() override {
        PmRegisterResource(RT_DIALOG, kDlgId, nullptr, 0);
        CoreTest::TearDown();
    }
    HWND W(USHORT id) const { return WinWindowFromID(dlg_, id); }
    // Asks for the dialog's own notion of focus and turns the window into its control id, so that
    // expectations can be written with the constants above.
    USHORT FocusId() const { return static_cast<USHORT>(WinQueryWindowULong(pm::internal::DialogFocus(dlg_), QWS_ID)); }
    // The buffer holds 255 bytes and the terminator, and longer text comes back cut. The entry
    // field limit test therefore reads through a larger buffer of its own.
    std::string Text(USHORT id) const {
        char text[256];
        WinQueryWindowText(W(id), sizeof text, text);
        return text;
    }
    // Only the state 1 counts as checked.
    bool Checked(USHORT id) const { return LONGFROMMR(WinSendMsg(W(id), BM_QUERYCHECK, MPVOID, MPVOID)) == 1; }
    // The messages the dialog received from the keys, without the default procedure's.
    std::vector<pmtest::RecordedMsg> ToDialog(const std::vector<pmtest::RecordedMsg>& got) const {
        // Recordings also hold messages to the controls themselves, hence the window check. Tests
        // index the result, so it has to stay in order of delivery.
        return msglog::Select(got, [this](const pmtest::RecordedMsg& m) {
            return m.hwnd == dlg_ && m.how != kDef && (m.msg == WM_COMMAND || m.msg == WM_CONTROL || m.msg == WM_HELP);
        });
    }

    HWND dlg_ = 0;
};

// One row: focus before, the key, the focus after and what reaches the
// dialog (message and the control id in mp1's low word; 0 for nothing).
struct KeyCase {
    const char* what;
    USHORT from;
    DialogKey key;
    USHORT focusAfter;
    ULONG msg;
    // For Escape this is DID_CANCEL, which is no control of the template.
    USHORT id;
    // With 0 the high word of mp1 is not checked, as in the command and help rows.
    USHORT code;  // WM_CONTROL's notification code
};

// The arrow group runs from kOk to kB, because no item after the group box starts a new one. How
// the focus arrives matters: Shift+Tab from kField lands on kB silently, while Up from kOk lands
// on the same button and clicks it. The dialog is not reloaded between rows, so a radio button
// checked by one row stays checked; a click on it still has to notify.
const KeyCase kKeys[] = {
    {"Tab moves to the next tab stop", kField, DialogKey::Tab, kSpin, 0, 0, 0},
    {"Tab skips statics", kSpin, DialogKey::Tab, kOk, 0, 0, 0},
    {"Tab wraps around", kB, DialogKey::Tab, kField, 0, 0, 0},
    {"Shift+Tab moves back and wraps", kField, DialogKey::BackTab, kB, 0, 0, 0},
    {"Down in the group moves among buttons", kOk, DialogKey::Down, kHelp, 0, 0, 0},
    {"Down onto a radio button clicks it", kCancel, DialogKey::Down, kA, WM_CONTROL, kA, BN_CLICKED},
    {"Right onto the next radio button clicks it", kA, DialogKey::Right, kB, WM_CONTROL, kB, BN_CLICKED},
    {"Down at the group's end wraps to its first button", kB, DialogKey::Down, kOk, 0, 0, 0},
    {"Up at the group's start wraps to its last button", kOk, DialogKey::Up, kB, WM_CONTROL, kB, BN_CLICKED},
    {"Arrows in a field belong to the field", kField, DialogKey::Down, kField, 0, 0, 0},
    {"Enter in a field presses the default button", kField, DialogKey::Enter, kField, WM_COMMAND, kOk, 0},
    {"Enter on a push button presses that one", kCancel, DialogKey::Enter, kCancel, WM_COMMAND, kCancel, 0},
    {"Enter on a help button asks for help", kHelp, DialogKey::Enter, kHelp, WM_HELP, kHelp, 0},
    {"Space presses the focused button", kOk, DialogKey::Space, kOk, WM_COMMAND, kOk, 0},
    {"Space on a radio button clicks it", kB, DialogKey::Space, kB, WM_CONTROL, kB, BN_CLICKED},
    {"Escape sends the cancel command", kSpin, DialogKey::Escape, kSpin, WM_COMMAND, DID_CANCEL, 0},
    {"F1 asks for help", kField, DialogKey::Help, kField, WM_HELP, kField, 0},
};

TEST_F(DialogControlsTest, KeyboardTable) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.what);
        // Moving the focus before recording starts keeps any messages of that move out of the
        // row's result.
        ASSERT_TRUE(pm::internal::SetDialogFocus(W(c.from)));
        pmtest::StartRecording();
        pm::internal::DialogKeyPress(dlg_, c.key);
        // A posted message waits in the queue until it is pumped, so the queue is drained before
        // recording stops.
        pmtest::PumpMessages();
        const auto got = ToDialog(pmtest::StopRecording());
        EXPECT_EQ(FocusId(), c.focusAfter);
        if (c.msg == 0) {
            // The streamed text is evaluated only when the expectation fails, that is when got has
            // an element, so front() is never called on an empty vector.
            EXPECT_TRUE(got.empty()) << msglog::Describe(got.front());
            continue;
        }
        // Has to be an assertion, since the next lines read got[0]. It also catches a key that
        // notifies twice.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg, c.msg) << msglog::Describe(got[0]);
        EXPECT_EQ(SHORT1FROMMP(got[0].mp1), c.id) << msglog::Describe(got[0]);
        if (c.code) {
            EXPECT_EQ(SHORT2FROMMP(got[0].mp1), c.code);
        }
    }
}

// From kField, Tab passes the disabled kSpin and stops at kOk; Down then passes the disabled kHelp
// and stops at kCancel.
TEST_F(DialogControlsTest, TabAndArrowsSkipDisabledControls) {
    WinEnableWindow(W(kSpin), FALSE);
    WinEnableWindow(W(kHelp), FALSE);
    pm::internal::SetDialogFocus(W(kField));
    pm::internal::DialogKeyPress(dlg_, DialogKey::Tab);
    EXPECT_EQ(FocusId(), kOk);
    pm::internal::DialogKeyPress(dlg_, DialogKey::Down);
    EXPECT_EQ(FocusId(), kCancel);
    // Setting the focus directly is refused too, and reported by the return value.
    EXPECT_FALSE(pm::internal::SetDialogFocus(W(kHelp)));
}

TEST_F(DialogControlsTest, MnemonicsPressButtonsAndLabelsFocusTheirField) {
    pm::internal::SetDialogFocus(W(kOk));
    pmtest::StartRecording();
    // The label is "~Zwei" and the next one "~Name", so "Z" and "n" between them show that
    // matching ignores case in either direction.
    EXPECT_TRUE(pm::internal::DialogMnemonic(dlg_, "Z", true));
    EXPECT_EQ(FocusId(), kB);
    EXPECT_TRUE(Checked(kB));
    // A static cannot hold the focus, so the label's mnemonic passes it to the entry field after
    // it. The plain "a" below is then tried with the focus in that field.
    EXPECT_TRUE(pm::internal::DialogMnemonic(dlg_, "n", true));
    EXPECT_EQ(FocusId(), kField);
    // In a field a plain letter is text, not a mnemonic.
    EXPECT_FALSE(pm::internal::DialogMnemonic(dlg_, "a", false));
    EXPECT_TRUE(pm::internal::DialogMnemonic(dlg_, "a", true));
    // No label marks this letter, so the key is reported as not handled.
    EXPECT_FALSE(pm::internal::DialogMnemonic(dlg_, "q", true));
    pmtest::PumpMessages();
    const auto got = ToDialog(pmtest::StopRecording());
    // One message is the click on kB and the other the command of "~Abbrechen". Focusing a field
    // through its label sends the dialog nothing.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, WM_CONTROL);
    EXPECT_EQ(got[1].msg, WM_COMMAND);
    EXPECT_EQ(SHORT1FROMMP(got[1].mp1), kCancel);
}

TEST_F(DialogControlsTest, RadioButtonsKeepOneCheckedPerGroupWhenClicked) {
    EXPECT_FALSE(Checked(kA));
    EXPECT_FALSE(Checked(kB));
    // BM_SETCHECK sets one button only, as the program asks.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(W(kA), BM_SETCHECK, MPFROMSHORT(1), MPVOID)), 0u);
    // BM_SETCHECK returns the state before the call: 0 the first time, 1 now.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(W(kA), BM_SETCHECK, MPFROMSHORT(1), MPVOID)), 1u);
    EXPECT_TRUE(Checked(kA));
    pmtest::StartRecording();
    pm::internal::ButtonClick(W(kB));
    EXPECT_TRUE(Checked(kB));
    EXPECT_FALSE(Checked(kA));
    // Clicking a checked radio button does not uncheck it but still notifies, which is why two
    // messages are expected below.
    pm::internal::ButtonClick(W(kB));
    EXPECT_TRUE(Checked(kB));
    const auto got = ToDialog(pmtest::StopRecording());
    ASSERT_EQ(got.size(), 2u);
    for (const auto& m : got) {
        // The notifications are sent, not posted, so this test needs no pumping.
        EXPECT_EQ(m.how, kSent);
        EXPECT_EQ(m.mp1, MPFROM2SHORT(kB, BN_CLICKED));
        EXPECT_EQ(HWNDFROMMP(m.mp2), W(kB));
    }
    // The push buttons share the template group with the radio buttons, yet GroupOf returns just
    // the two radio buttons.
    EXPECT_EQ(pm::internal::GroupOf(W(kA)), (std::vector<HWND>{W(kA), W(kB)}));
}

struct TypedCase {
    const char* typed;
    // The value held after the row, which for unusable text is the one left by the row before.
    LONG stored;
    bool valid;
};

TEST_F(DialogControlsTest, SpinButtonTakesTypedTextWithinItsLimits) {
    HWND spin = W(kSpin);
    // The upper limit goes in mp1 and the lower in mp2. Setting 99 afterwards reports failure but
    // still moves the value to the nearest limit, 20.
    EXPECT_TRUE(WinSendMsg(spin, SPBM_SETLIMITS, MPFROMLONG(20), MPFROMLONG(2)));
    EXPECT_FALSE(WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(99), MPVOID));
    EXPECT_EQ(Text(kSpin), "20");
    WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(5), MPVOID);
    EXPECT_EQ(Text(kSpin), "5");

    // The order of the rows matters. A number outside 2 to 20 goes to the nearer limit, even one
    // too long for an integer: "50" gives 20 and "-3" gives 2. Text that is no number keeps the
    // previous value, so "abc" leaves the 2 from "-3", and "1a" leaves 12 instead of taking the
    // leading 1. Blanks around a number and a plus sign are accepted.
    const TypedCase cases[] = {
        {"10", 10, true}, {" 7 ", 7, true},  {"50", 20, false}, {"1", 2, false},
        {"-3", 2, false}, {"abc", 2, false}, {"", 2, false},    {"99999999999999999999", 20, false},
        {"12", 12, true}, {"1a", 12, false}, {"+4", 4, true},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        pm::internal::SpinTyped(spin, c.typed);
        // A start value outside the limits shows that the query writes its result even when it
        // returns false.
        ULONG stored = 0xDEADBEEF;
        const bool valid =
            WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&stored), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE)) != nullptr;
        EXPECT_EQ(static_cast<LONG>(stored), c.stored);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(Text(kSpin), std::to_string(c.stored));  // the field shows what was taken
    }
    // Leaving the field follows the same rule: an emptied field shows the
    // last value again.
    WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(5), MPVOID);
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string("focus lost: ") + c.typed);
        pm::internal::SpinTyped(spin, c.typed);
        // Here losing the focus takes over the typed text, with no SPBM_QUERYVALUE involved.
        pm::internal::SpinFocusLost(spin);
        EXPECT_EQ(Text(kSpin), std::to_string(c.stored));
        pm::internal::SpinInfo info;
        ASSERT_TRUE(pm::internal::QuerySpin(spin, &info));
        EXPECT_EQ(info.value, c.stored);
    }
}

TEST_F(DialogControlsTest, SpinButtonStepsStayWithinTheLimitsAndQueriesCanLeaveTheTextAlone) {
    HWND spin = W(kSpin);
    WinSendMsg(spin, SPBM_SETLIMITS, MPFROMLONG(20), MPFROMLONG(2));
    WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(18), MPVOID);
    // 18 + 5 would be 23 and stops at 20; 20 - 30 would be -10 and stops at 2.
    pm::internal::SpinStep(spin, 5);
    EXPECT_EQ(Text(kSpin), "20");
    pm::internal::SpinStep(spin, -30);
    EXPECT_EQ(Text(kSpin), "2");
    pm::internal::SpinTyped(spin, "9");
    pm::internal::SpinStep(spin, 1);  // spins from what was typed
    EXPECT_EQ(Text(kSpin), "10");

    pm::internal::SpinTyped(spin, "15");
    LONG value = 0;
    // The typed 15 is ignored: the query reports the stored 10 and leaves the text as it is.
    EXPECT_TRUE(WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&value), MPFROM2SHORT(0, SPBQ_DONOTUPDATE)));
    EXPECT_EQ(value, 10);
    EXPECT_EQ(Text(kSpin), "15");
    pm::internal::SpinTyped(spin, "30");
    // 30 is above the limit, so it is not taken. Unlike SPBQ_ALWAYSUPDATE, which would move the
    // value to 20, this leaves 10 in place.
    EXPECT_FALSE(WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&value), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID)));
    EXPECT_EQ(value, 10);
    pm::internal::SpinInfo info;
    ASSERT_TRUE(pm::internal::QuerySpin(spin, &info));
    EXPECT_EQ((std::vector<LONG>{info.lower, info.upper, info.value}), (std::vector<LONG>{2, 20, 10}));
}

struct LimitCase {
    const char* what;
    ULONG limit;  // 0: the field's default
    std::string text;
    std::string shown;
};

TEST_F(DialogControlsTest, EntryFieldLimitCountsCharactersAndNeverCutsInsideOne) {
    // Each "ä" takes two bytes in UTF-8, so a limit counted in bytes would keep 16 of them instead
    // of 32.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "ä";
    std::string first32;
    for (int i = 0; i < 32; ++i) first32 += "ä";
    // With limit 3, "ab€c" keeps 1 + 1 + 3 = 5 bytes; with limit 2, "a😀b" keeps 1 + 4 = 5.
    const LimitCase cases[] = {
        {"default limit of 32 characters, two bytes each", 0, many, first32},
        {"ASCII beyond the default", 0, std::string(40, 'x'), std::string(32, 'x')},
        {"a short text stays whole", 0, "Grüße", "Grüße"},
        {"cut before a three-byte character", 3, "ab€c", "ab€"},
        {"cut before a four-byte character", 2, "a😀b", "a😀"},
        {"limit raised to 2048", 2048, std::string(2000, 'm'), std::string(2000, 'm')},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new field, so a limit set by one cannot leak into the next. Id 99 is not
        // used by the template.
        HWND field = WinCreateWindow(dlg_, WC_ENTRYFIELD, "", kTab, 0, 0, 10, 10, dlg_, HWND_TOP, 99, nullptr, nullptr);
        // The limit is set before the text, because the text is cut when it is stored.
        if (c.limit) WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(static_cast<USHORT>(c.limit)), MPVOID);
        EXPECT_EQ(pm::internal::EntryTextLimit(field), c.limit ? c.limit : kEntryFieldDefaultLimit);
        WinSetWindowText(field, c.text.c_str());
        std::string shown(4096, '\0');
        // Shrinks the buffer to the returned length; the leftover zero bytes would make the
        // comparison fail.
        shown.resize(static_cast<std::size_t>(WinQueryWindowText(field, 4096, shown.data())));
        EXPECT_EQ(shown, c.shown);
        WinDestroyWindow(field);
    }
}

TEST_F(DialogControlsTest, TypingReachesTheOwnerButNotAReadOnlyField) {
    HWND field = W(kField);
    pmtest::StartRecording();
    pm::internal::EntryTyped(field, "neu");
    EXPECT_EQ(Text(kField), "neu");
    // Adds the read-only bit to the current style so the field's other style bits survive.
    WinSetWindowULong(field, QWL_STYLE, WinQueryWindowULong(field, QWL_STYLE) | ES_READONLY);
    pm::internal::EntryTyped(field, "anders");
    EXPECT_EQ(Text(kField), "neu");
    const auto got = ToDialog(pmtest::StopRecording());
    // Only the first typing notifies. The attempt on the read-only field changes no text and sends
    // no EN_CHANGE.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mp1, MPFROM2SHORT(kField, EN_CHANGE));
}

}  // namespace
}  // namespace coretest
