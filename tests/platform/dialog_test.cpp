// The dialog manager: a template becomes a hidden frame with its controls
// at pel places from the dialog font, the procedure is initialised before
// the dialog is shown, and a dismissed dialog is gone.
#include <string>
#include <vector>

#include "core_fixture.h"
#include "platform/core/controls.h"
#include "platform/core/dialog.h"

namespace coretest {
namespace {

// Loads one template through WinLoadDlg and checks the resulting windows with window queries, the
// dialog internals and the message log. The fixture registers the template under kDlgId, and Load
// finds it again by that id. DlgProc is a plain function with no way back to the fixture, so it
// leaves what it saw at WM_INITDLG in the global g_seen, which SetUp resets for each test; other
// messages go on to WinDefDlgProc.
constexpr USHORT kDlgId = 700;
constexpr ULONG kFrameStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;

// The order counts: the placement test compares kItems[i] with the i-th control of the dialog. The
// entry field with id 11 is the first item with WS_TABSTOP, so it is expected to get the focus
// although the button carries BS_DEFAULT.
const DlgItemTemplate kItems[] = {
    {WC_STATIC, "Gruppe", WS_VISIBLE | WS_GROUP | SS_GROUPBOX, 3, 40, 100, 30, 0xFFFF},
    {WC_ENTRYFIELD, "n/a", WS_VISIBLE | WS_TABSTOP | ES_READONLY, 10, 50, 60, 8, 11},
    {WC_BUTTON, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFAULT, 6, 2, 50, 18, 12},
};
// The last value is the number of entries in kItems and must change with it. The style includes
// WS_VISIBLE, yet the procedure must still find the frame hidden at WM_INITDLG.
const DlgTemplate kTemplate{437, "Prüfung", kFrameStyle, FCF_TITLEBAR, 20, 10, 120, 80, kItems, 3};

// What the procedure saw, for the test.
struct Seen {
    // Starts as true, so the EXPECT_FALSE on it passes only if WM_INITDLG really ran and found the
    // window hidden.
    bool initVisible = true;
    MPARAM initFocus = nullptr;
    MPARAM initParams = nullptr;
    int inits = 0;
};
Seen g_seen;

MRESULT DlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        g_seen.inits++;
        g_seen.initVisible = WinIsWindowVisible(hwnd) != 0;
        g_seen.initFocus = mp1;
        g_seen.initParams = mp2;
        // A zero result tells the dialog manager that the procedure has not moved the focus
        // itself, so it goes to the control named in mp1.
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        g_seen = Seen{};
        // Must come before any Load. kTemplate has static storage, so the registered pointer stays
        // valid for the whole test.
        PmRegisterResource(RT_DIALOG, kDlgId, &kTemplate, sizeof kTemplate);
        owner_ = Child(HWND_DESKTOP, 1);
    }
    void TearDown() override {
        PmRegisterResource(RT_DIALOG, kDlgId, nullptr, 0);
        CoreTest::TearDown();
    }
    HWND Load(PVOID params = nullptr) { return WinLoadDlg(HWND_DESKTOP, owner_, DlgProc, 0, kDlgId, params); }

    HWND owner_ = 0;
};

struct FontCase {
    LONG avgWidth, height;
};

class DialogPlacementTest : public DialogTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(DialogPlacementTest, TemplateBecomesControlsAtPelPlacesOfTheDialogFont) {
    struct Font : FakeDriver {
        SIZEL size;
        SIZEL DialogFontSize() override { return size; }
    } driver;
    driver.size = SIZEL{GetParam().avgWidth, GetParam().height};
    // The driver has to be in place before Load, because loading turns the template's units into
    // pels with the font size it reports.
    pm::SetDisplayDriver(&driver);
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the height. With a 6 by 12 font the frame at (20, 10) sized 120 by 80 lands at (30, 15)
    // sized 180 by 120. Multiplying before dividing keeps the fraction until the end, where it is
    // cut off.
    auto px = [&](LONG du) { return du * GetParam().avgWidth / 4; };
    auto py = [&](LONG du) { return du * GetParam().height / 8; };

    HWND dlg = Load();
    ASSERT_NE(dlg, 0u);
    pm::internal::WindowInfo frame;
    ASSERT_TRUE(pm::internal::QueryWindowInfo(dlg, &frame));
    EXPECT_EQ(frame.text, "Prüfung");
    EXPECT_EQ(frame.parent, HWND_DESKTOP);
    EXPECT_EQ(frame.owner, owner_);
    EXPECT_EQ(frame.id, kDlgId);
    EXPECT_EQ(frame.frameFlags, FCF_TITLEBAR);
    EXPECT_EQ(frame.style & FS_DLGBORDER, FS_DLGBORDER);
    EXPECT_EQ((std::vector<LONG>{frame.x, frame.y, frame.cx, frame.cy}),
              (std::vector<LONG>{px(20), py(10), px(120), py(80)}));

    const std::vector<HWND> controls = pm::internal::DialogControls(dlg);
    ASSERT_EQ(controls.size(), 3u);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const DlgItemTemplate& item = kItems[i];
        pm::internal::WindowInfo c;
        ASSERT_TRUE(pm::internal::QueryWindowInfo(controls[i], &c));
        SCOPED_TRACE(item.text);
        EXPECT_EQ(c.parent, dlg);
        EXPECT_EQ(c.owner, dlg);
        EXPECT_EQ(c.id, item.id);
        EXPECT_EQ(c.style, item.style);
        EXPECT_EQ(c.text, item.text);
        // The WC_ constants are numbers cast to string pointers, not addresses of text, so they
        // are compared by their low 16 bits and never read as strings.
        EXPECT_EQ(c.predefinedClass, reinterpret_cast<std::uintptr_t>(item.cls) & 0xFFFF);
        EXPECT_EQ((std::vector<LONG>{c.x, c.y, c.cx, c.cy}),
                  (std::vector<LONG>{px(item.x), py(item.y), px(item.cx), py(item.cy)}));
    }
}

// With 8 by 16 each unit is exactly 2 pels. The other fonts leave remainders and so pin down the
// rounding: x = 3 gives 18 / 4 = 4 and 21 / 4 = 5.
INSTANTIATE_TEST_SUITE_P(Fonts, DialogPlacementTest,
                         ::testing::Values(FontCase{6, 12}, FontCase{8, 16}, FontCase{7, 15}));

TEST_F(DialogTest, ProcedureIsInitialisedBeforeTheDialogIsShownAndFocusGoesToTheFirstTabStop) {
    int params = 0;
    HWND dlg = Load(&params);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(g_seen.inits, 1);
    EXPECT_FALSE(g_seen.initVisible);
    EXPECT_EQ(HWNDFROMMP(g_seen.initFocus), WinWindowFromID(dlg, 11));
    EXPECT_EQ(g_seen.initParams, &params);
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    EXPECT_EQ(pm::internal::DialogFocus(dlg), WinWindowFromID(dlg, 11));
}

TEST_F(DialogTest, WithoutTheTemplateOrProcedureNothingIsLoaded) {
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, owner_, DlgProc, 0, kDlgId + 1, nullptr), 0u);
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, owner_, nullptr, 0, kDlgId, nullptr), 0u);
    // The second call names a valid template, so the count also shows that DlgProc was not run for
    // either refused load.
    EXPECT_EQ(g_seen.inits, 0);
}

TEST_F(DialogTest, DismissEndsTheDialogAndTheNextLoadIsFresh) {
    HWND dlg = Load();
    HWND field = WinWindowFromID(dlg, 11);
    // The changed text makes the later check meaningful: reading "n/a" again proves that the
    // controls were rebuilt from the template.
    WinSetWindowText(field, "geändert");
    EXPECT_TRUE(WinDismissDlg(dlg, 5));
    EXPECT_FALSE(WinIsWindow(hab, dlg));
    EXPECT_FALSE(WinIsWindow(hab, field));
    EXPECT_FALSE(WinDismissDlg(dlg, 5));

    HWND again = Load();
    ASSERT_NE(again, 0u);
    // A new handle means that a stale one kept from the first dialog does not reach the second.
    EXPECT_NE(again, dlg);
    char text[16];
    WinQueryWindowText(WinWindowFromID(again, 11), sizeof text, text);
    EXPECT_STREQ(text, "n/a");
    EXPECT_EQ(g_seen.inits, 2);
}

TEST_F(DialogTest, DefaultProcedureTurnsCloseIntoCancelAndACommandIntoTheDismissal) {
    HWND dlg = Load();
    pmtest::StartRecording();
    // WM_CLOSE is not handled by DlgProc, so the default procedure answers it by posting
    // WM_COMMAND with DID_CANCEL. Only when that command comes back to the default procedure is
    // the dialog dismissed, hence four log entries in this order. The filter drops the show,
    // destroy and enable traffic around them.
    WinPostMsg(dlg, WM_CLOSE, MPVOID, MPVOID);
    pmtest::PumpMessages();
    EXPECT_TRUE(msglog::MatchSequence(
        pmtest::StopRecording(),
        {{dlg, WM_CLOSE, kPosted},
         {dlg, WM_CLOSE, kDef},
         {dlg, WM_COMMAND, kPosted, kMp1, MPFROMSHORT(DID_CANCEL)},
         {dlg, WM_COMMAND, kDef, kMp1, MPFROMSHORT(DID_CANCEL)}},
        msglog::Both(msglog::ToWindows({dlg}), msglog::Without({WM_SHOW, WM_DESTROY, WM_ENABLE}))));
    EXPECT_FALSE(WinIsWindow(hab, dlg));
    // Closing a dialog never ends the thread's loop.
    QMSG qmsg{};
    EXPECT_FALSE(WinPeekMsg(hab, &qmsg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(DialogTest, EnablingAControlSendsWmEnableOnceAndADisabledOneCannotBePressed) {
    HWND dlg = Load();
    HWND ok = WinWindowFromID(dlg, 12);
    pmtest::StartRecording();
    WinEnableWindow(ok, FALSE);
    // The button is already disabled, so this call must add no second WM_ENABLE to the log.
    WinEnableWindow(ok, FALSE);
    pm::internal::ButtonClick(ok);
    // Gives a command posted by the click the chance to arrive while the button is still disabled.
    // The log filter includes dlg, so such a command would break the expected sequence.
    pmtest::PumpMessages();
    WinEnableWindow(ok, TRUE);
    EXPECT_TRUE(msglog::MatchSequence(
        pmtest::StopRecording(),
        {{ok, WM_ENABLE, kSent, kMp1, MPFROMSHORT(FALSE)}, {ok, WM_ENABLE, kSent, kMp1, MPFROMSHORT(TRUE)}},
        msglog::Both(msglog::ToWindows({ok, dlg}), msglog::Without({WM_PAINT}))));
    EXPECT_TRUE(WinIsWindowEnabled(ok));
}

}  // namespace
}  // namespace coretest
