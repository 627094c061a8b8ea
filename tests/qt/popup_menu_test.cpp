// Popup menus shown as QMenu: items, states, the choice and the end.
#include <QAction>
#include <QMenu>
#include <QTest>

#include "platform/qt/display_driver.h"
#include "qt_fixture.h"

namespace {

using qttest::DriverTest;
using qttest::Log;

// SetUp gives each test its own frame, client and menu. The client is a recording window, so a
// test drives the QMenu through Qt and reads what reached the client from Log().
class PopupMenuTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        frame_ = Frame(&client_);
        WinSetWindowPos(frame_, 0, 40, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        menu_ = WinLoadMenu(client_, 0, 5);
        ASSERT_NE(menu_, 0u);
    }

    // WinPopupMenu has to return with the menu still up, because the QMenu is then taken from Qt
    // as the active popup. The result is null when there is none; an EXPECT does not end the test,
    // so callers assert again.
    QMenu* Open() {
        EXPECT_TRUE(WinPopupMenu(frame_, client_, menu_, 20, 30, 8,
                                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD));
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(popup, nullptr);
        return popup;
    }

    // Compares the whole text, mnemonic mark included: "&Erneuern" is found, "Erneuern" is not.
    // Looks at one level; a submenu needs a second call.
    static QAction* Find(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    // Position of the client's first matching message in the log, or -1. An id of 0 matches any
    // id, otherwise the low half of mp1 must equal it.
    int Index(ULONG msg, USHORT id = 0) const {
        for (std::size_t i = 0; i < Log().size(); ++i) {
            const auto& r = Log()[i];
            if (r.hwnd == client_ && r.msg == msg && (id == 0 || SHORT1FROMMP(r.mp1) == id)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    HWND frame_ = 0;
    HWND client_ = 0;
    HWND menu_ = 0;
};

TEST_F(PopupMenuTest, ShowsTheItemsWithMnemonicsStatesAndSubmenus) {
    WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(22, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    QMenu* popup = Open();
    ASSERT_NE(popup, nullptr);
    QAction* refresh = Find(popup, "&Erneuern");
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->isEnabled());
    QAction* settings = Find(popup, "Einstellungen...");
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isEnabled());
    QAction* information = Find(popup, "&Information");
    ASSERT_NE(information, nullptr);
    ASSERT_NE(information->menu(), nullptr);
    EXPECT_NE(Find(information->menu(), QString::fromUtf8("&Über...")), nullptr);
    // Desktop point (20, 30) of the frame's origin: the menu opens there.
    const QRect desktop = pmqt::QtDriver::Desktop();
    EXPECT_EQ(popup->pos().x(), desktop.left() + 40 + 20);
    popup->hide();
    Pump();
}

TEST_F(PopupMenuTest, ChoiceIsPostedAndTheEndReported) {
    QMenu* popup = Open();
    ASSERT_NE(popup, nullptr);
    QAction* refresh = Find(popup, "&Erneuern");
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(refresh).center());
    // Both must have come before the order is compared: a missing WM_MENUEND gives -1, which would
    // pass as "earlier".
    ASSERT_TRUE(PumpUntil([&] { return Index(WM_COMMAND, 7) >= 0 && Index(WM_MENUEND) >= 0; }));
    // WM_MENUEND is sent when the menu closes; the posted command follows.
    EXPECT_LT(Index(WM_MENUEND), Index(WM_COMMAND, 7));
    EXPECT_EQ(Count(client_, WM_MENUEND), 1);
}

TEST_F(PopupMenuTest, DismissingEndsWithoutACommand) {
    QMenu* popup = Open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return Index(WM_MENUEND) >= 0; }));
    // A command that must not come cannot be waited for, so a late one gets this extra time to
    // show up.
    Pump();
    EXPECT_EQ(Index(WM_COMMAND), -1);
}

}  // namespace
