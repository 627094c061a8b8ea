// The About dialog: its template's texts and icons, the open flag, and
// that only OK and the close button close it.
#include "dialog_fixture.h"
#include "dialogs/dialogs.h"

namespace {

using pm::internal::DialogKey;

// Opens the About dialog through the main window's menu command and checks its contents, the ways
// to close it and its part in quitting the program. Open sends the command and reads the handle
// from the program's global variable; keys and posted messages from the fixture then drive the
// dialog.
class AboutDialogTest : public DialogTest {
protected:
    HWND Open() {
        Command(IDM_ABOUT);
        return hwndAboutDialog;
    }
};

TEST_F(AboutDialogTest, ShowsTheTemplatesTextsAndTwoIcons) {
    HWND dlg = Open();
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(AboutDialogOpen, 1u);
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    char title[64];
    WinQueryWindowText(dlg, sizeof title, title);
    EXPECT_STREQ(title, "Über Taskwart");
    int icons = 0;
    std::vector<std::string> texts;
    for (HWND control : pm::internal::DialogControls(dlg)) {
        // The low four bits of the style tell the kind of static control. An icon control counts
        // only if it really has an icon; the others add their text, in the order the dialog lists
        // them.
        if ((WinQueryWindowULong(control, QWL_STYLE) & 0x0F) == SS_ICON) {
            icons += pm::internal::StaticIcon(control) != 0 ? 1 : 0;
        } else {
            char text[64];
            WinQueryWindowText(control, sizeof text, text);
            texts.emplace_back(text);
        }
    }
    EXPECT_EQ(icons, 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"Taskwart 1995", "OK", "Version: 1.2a"}));
    EXPECT_EQ(pm::internal::DialogFocus(dlg), WinWindowFromID(dlg, IDC_ABOUT_OK));
}

TEST_F(AboutDialogTest, OnlyOkAndCloseCloseItAndASecondCommandDoesNothing) {
    HWND dlg = Open();
    pmtest::StartRecording();
    Key(dlg, DialogKey::Escape);
    Key(dlg, DialogKey::Help);
    Command(IDM_ABOUT);
    EXPECT_TRUE(HelpPanels(pmtest::StopRecording()).empty());
    EXPECT_TRUE(WinIsWindow(0, dlg));
    EXPECT_EQ(Calls("WinLoadDlg"), 0);

    // Enter presses OK because that button has the focus from the start.
    Key(dlg, DialogKey::Enter);
    EXPECT_FALSE(WinIsWindow(0, dlg));
    EXPECT_EQ(AboutDialogOpen, 0u);

    dlg = Open();
    Post(dlg, WM_CLOSE);
    EXPECT_FALSE(WinIsWindow(0, dlg));
    EXPECT_EQ(AboutDialogOpen, 0u);
}

TEST_F(AboutDialogTest, QuitPostsWmQuitToTheOpenDialogsAndTheLoopEnds) {
    HWND about = Open();
    // The Information dialog works on the record in MenuRecord, so it is set before the command.
    MenuRecord = InsertRecord("t", 1);
    Command(IDM_TASK_INFO);
    QuitApplication(hwndClient);
    QMSG qmsg{};
    int quits = 0;
    // The filter takes only WM_QUIT, for whichever window, and PM_REMOVE lets the loop end. Two
    // dialogs and the main window make three.
    while (WinPeekMsg(habMain, &qmsg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        EXPECT_TRUE(qmsg.hwnd == about || qmsg.hwnd == hwndInfoDialog || qmsg.hwnd == hwndClient);
        ++quits;
    }
    EXPECT_EQ(quits, 3);
}

}  // namespace
