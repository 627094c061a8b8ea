// Dialogs through the Qt driver: each control is Qt's own widget showing
// the core's state, and mouse and keyboard input reach the dialog
// procedure as the platform's messages.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "platform/qt/display_driver.h"
#include "qt_fixture.h"
#include "shell/resources/resource_ids.h"

namespace {

using qttest::DriverTest;
using qttest::Log;

// Records what the dialog receives; handles every command and help
// request itself, so nothing closes it.
MRESULT RecordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Log().push_back({hwnd, msg, mp1, mp2});
    if (msg == WM_INITDLG) {
        HWND spin = WinWindowFromID(hwnd, IDC_SET_DELAY);
        WinSendMsg(spin, SPBM_SETLIMITS, MPFROMLONG(20), MPFROMLONG(2));
        WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(5), MPVOID);
        WinSendMsg(WinWindowFromID(hwnd, IDC_SET_PROCESSLIST), BM_SETCHECK, MPFROMSHORT(1), MPVOID);
        return nullptr;
    }
    if (msg == WM_COMMAND || msg == WM_HELP || msg == WM_CONTROL || msg == WM_CLOSE) return nullptr;
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogPeersTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        dlg_ = WinLoadDlg(HWND_DESKTOP, 0, RecordingDlgProc, 0, IDD_SETTINGS, nullptr);
        ASSERT_NE(dlg_, 0u);
        QWidget* window = Widget<QWidget>(dlg_);
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the dialog did not become active";
        Log().clear();
    }
    template <typename T>
    T* Widget(HWND hwnd) const {
        return dynamic_cast<T*>(pmqt::CurrentQtDriver()->WidgetOf(hwnd));
    }
    HWND W(USHORT id) const { return WinWindowFromID(dlg_, id); }
    // The messages of a kind the dialog received, as (id, notification
    // code) for WM_CONTROL and (id, source) for WM_COMMAND and WM_HELP.
    std::vector<std::pair<USHORT, USHORT>> Received(ULONG msg) const {
        std::vector<std::pair<USHORT, USHORT>> out;
        for (const auto& r : Log()) {
            if (r.hwnd == dlg_ && r.msg == msg) {
                out.emplace_back(SHORT1FROMMP(r.mp1), msg == WM_CONTROL ? SHORT2FROMMP(r.mp1) : SHORT1FROMMP(r.mp2));
            }
        }
        return out;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
        Pump();
    }

    HWND dlg_ = 0;
};

TEST_F(DialogPeersTest, ControlsAreQtWidgetsShowingTheCoresState) {
    auto* spin = Widget<QSpinBox>(W(IDC_SET_DELAY));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 2);
    EXPECT_EQ(spin->maximum(), 20);
    EXPECT_EQ(spin->text(), "5");
    auto* process = Widget<QRadioButton>(W(IDC_SET_PROCESSLIST));
    auto* windows = Widget<QRadioButton>(W(IDC_SET_SWITCHLIST));
    ASSERT_TRUE(process && windows);
    EXPECT_TRUE(process->isChecked());
    EXPECT_FALSE(windows->isChecked());
    auto* ok = Widget<QPushButton>(W(IDC_SET_OK));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->text(), "OK");
    // The first tab stop has the focus.
    EXPECT_EQ(QApplication::focusWidget(), spin);
    // Static controls let clicks through to the buttons beneath them.
    EXPECT_TRUE(pmqt::CurrentQtDriver()->WidgetOf(W(IDC_SET_MISCBOX))->testAttribute(Qt::WA_TransparentForMouseEvents));

    WinEnableWindow(W(IDC_SET_CANCEL), FALSE);
    EXPECT_FALSE(Widget<QPushButton>(W(IDC_SET_CANCEL))->isEnabled());
}

TEST_F(DialogPeersTest, MouseClicksReachTheDialogAsItsMessages) {
    QTest::mouseClick(Widget<QRadioButton>(W(IDC_SET_SWITCHLIST)), Qt::LeftButton);
    Pump();
    EXPECT_TRUE(pm::driver::ButtonChecked(W(IDC_SET_SWITCHLIST)));
    EXPECT_FALSE(Widget<QRadioButton>(W(IDC_SET_PROCESSLIST))->isChecked());
    // A click on the checked button keeps it checked.
    QTest::mouseClick(Widget<QRadioButton>(W(IDC_SET_SWITCHLIST)), Qt::LeftButton);
    Pump();
    EXPECT_TRUE(Widget<QRadioButton>(W(IDC_SET_SWITCHLIST))->isChecked());
    QTest::mouseClick(Widget<QPushButton>(W(IDC_SET_CANCEL)), Qt::LeftButton);
    QTest::mouseClick(Widget<QPushButton>(W(IDC_SET_HELP)), Qt::LeftButton);
    Pump();
    using Pairs = std::vector<std::pair<USHORT, USHORT>>;
    EXPECT_EQ(Received(WM_CONTROL), (Pairs{{IDC_SET_SWITCHLIST, BN_CLICKED}, {IDC_SET_SWITCHLIST, BN_CLICKED}}));
    EXPECT_EQ(Received(WM_COMMAND), (Pairs{{IDC_SET_CANCEL, CMDSRC_PUSHBUTTON}}));
    EXPECT_EQ(Received(WM_HELP), (Pairs{{IDC_SET_HELP, CMDSRC_PUSHBUTTON}}));
}

TEST_F(DialogPeersTest, KeyboardMovesTheFocusTypesSpinsAndPressesButtons) {
    auto* spin = Widget<QSpinBox>(W(IDC_SET_DELAY));
    // Typing replaces the field's text; the core has it at once.
    spin->selectAll();
    QTest::keyClicks(spin, "12");
    Pump();
    pm::driver::SpinInfo info;
    ASSERT_TRUE(pm::driver::QuerySpin(W(IDC_SET_DELAY), &info));
    EXPECT_EQ(info.text, "12");
    Key(Qt::Key_Up);
    ASSERT_TRUE(pm::driver::QuerySpin(W(IDC_SET_DELAY), &info));
    EXPECT_EQ(info.value, 13);
    EXPECT_EQ(spin->text(), "13");
    for (int i = 0; i < 10; ++i) Key(Qt::Key_Up);
    EXPECT_EQ(spin->text(), "20");

    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Widget<QWidget>(W(IDC_SET_OK)));
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), spin);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Widget<QWidget>(W(IDC_SET_SWITCHLIST)));
    Key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), Widget<QWidget>(W(IDC_SET_PROCESSLIST)));
    EXPECT_TRUE(Widget<QRadioButton>(W(IDC_SET_PROCESSLIST))->isChecked());

    Key(Qt::Key_Escape);
    Key(Qt::Key_F1);
    Key(Qt::Key_Return);
    using Pairs = std::vector<std::pair<USHORT, USHORT>>;
    EXPECT_EQ(Received(WM_CONTROL), (Pairs{{IDC_SET_PROCESSLIST, BN_CLICKED}}));
    EXPECT_EQ(Received(WM_COMMAND), (Pairs{{DID_CANCEL, CMDSRC_ACCELERATOR}, {IDC_SET_OK, CMDSRC_PUSHBUTTON}}));
    EXPECT_EQ(Received(WM_HELP), (Pairs{{IDC_SET_PROCESSLIST, CMDSRC_ACCELERATOR}}));
}

TEST_F(DialogPeersTest, CloseButtonOfTheWindowManagerSendsWmClose) {
    Widget<QWidget>(dlg_)->close();
    Pump();
    EXPECT_EQ(Received(WM_CLOSE).size(), 1u);
    EXPECT_TRUE(WinIsWindow(0, dlg_));
}

// A dialog asks for the close button alone; minimised all the same (a
// window manager that offers the button on every window), it comes back.
TEST_F(DialogPeersTest, ADialogHasNoMinimiseOrMaximiseAndComesBackWhenMinimised) {
    QWidget* window = Widget<QWidget>(dlg_);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(PumpUntil([&] { return !window->isMinimized(); })) << "the dialog stayed minimised";
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
