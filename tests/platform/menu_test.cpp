// Menus: building from a template, item queries and attributes, default
// items, what choosing an item sends, and the end of a popup menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/null_driver.h"
#include "platform/core/menu.h"
#include "pm/driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"

namespace {

using pm::internal::EndPopupMenu;
using pm::internal::SelectMenuItem;

// Loads a menu with two submenus from a registered template, sends it item messages, and simulates
// choices from a popup. OwnerProc stores the messages a choice produces in the global g_got, which
// tests compare whole, order included. Choices come either from a responder that answers during
// WinPopupMenu or from a driver that only displays the menu, in which case the test selects and
// ends the popup itself. In both cases messages must be pumped before posted commands reach g_got.
constexpr ULONG kMenuId = 900;
const MenuItemTemplate kView[] = {{10, MIS_TEXT, 0, "~Alpha", nullptr, 0}, {11, MIS_TEXT, 0, "Beta", nullptr, 0}};
const MenuItemTemplate kSort[] = {{20, MIS_TEXT, 0, "Gamma", nullptr, 0}, {21, MIS_TEXT, 0, "Delta", nullptr, 0}};
// The separator takes up a position like any other item, so "~Ansicht" with id 3 also stands at
// zero-based position 3. The last value of a submenu entry is the length of its item array.
const MenuItemTemplate kItems[] = {
    {1, MIS_TEXT, 0, "~Eins", nullptr, 0},
    {0xFFFF, MIS_SEPARATOR, MIA_DISABLED, nullptr, nullptr, 0},
    {2, MIS_HELP, 0, "~Hilfe...", nullptr, 0},
    {3, MIS_TEXT | MIS_SUBMENU, 0, "~Ansicht", kView, 2},
    {4, MIS_TEXT | MIS_SUBMENU, 0, "~Sortieren", kSort, 2},
    {5, MIS_TEXT, MIA_DISABLED, "Aus", nullptr, 0},
};
const MenuTemplate kMenu{437, kItems, sizeof kItems / sizeof kItems[0]};

struct Got {
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
    // Lets whole vectors of Got be compared with one EXPECT_EQ.
    bool operator==(const Got&) const = default;
};
std::vector<Got> g_got;

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // These messages are recorded and go no further. WM_SYSCOMMAND is not expected by any test,
    // but one arriving would make the comparison fail.
    if (msg == WM_COMMAND || msg == WM_HELP || msg == WM_MENUEND || msg == WM_SYSCOMMAND) {
        g_got.push_back({msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        pmtest::Reset();
        g_got.clear();
        // The template must be registered before WinLoadMenu looks it up by kMenuId.
        PmRegisterResource(RT_MENU, kMenuId, &kMenu, sizeof kMenu);
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        WinRegisterClass(hab_, "MenuTestOwner", OwnerProc, 0, 0);
        owner_ =
            WinCreateWindow(HWND_DESKTOP, "MenuTestOwner", "", 0, 100, 50, 300, 200, 0, HWND_TOP, 1, nullptr, nullptr);
        menu_ = WinLoadMenu(owner_, 0, kMenuId);
        ASSERT_NE(menu_, 0u);
        // Needs menu_ to be loaded, as the submenu handles are read from its items.
        view_ = SubMenu(3);
        sort_ = SubMenu(4);
    }
    void TearDown() override {
        pmtest::Reset();
        PmRegisterResource(RT_MENU, kMenuId, nullptr, 0);
    }

    MRESULT Send(HWND menu, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinSendMsg(menu, msg, mp1, mp2); }
    HWND SubMenu(USHORT id) {
        // Zeroed, so a query that finds nothing yields the handle 0.
        MENUITEM mi{};
        Send(menu_, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi));
        return mi.hwndSubMenu;
    }
    void MakeConditional(HWND sub, USHORT defaultId) {
        // Adds the bit to the style read back from the window, keeping the other style bits.
        WinSetWindowULong(sub, QWL_STYLE, WinQueryWindowULong(sub, QWL_STYLE) | MS_CONDITIONALCASCADE);
        Send(sub, MM_SETDEFAULTITEMID, MPFROMSHORT(defaultId), nullptr);
    }
    // Pops the menu up and answers with `choice`, as the user would.
    void Choose(USHORT choice) {
        // Stands in for the user: it is asked for the chosen id, and 0 means dismissed. The
        // responder stays installed after Choose returns, so it captures the choice by value.
        pmtest::SetPopupMenuResponder([choice](HWND) { return choice; });
        EXPECT_EQ(WinPopupMenu(owner_, owner_, menu_, 10, 20, 1, PU_KEYBOARD), TRUE);
        // WinPopupMenu has only posted the command so far; pumping brings it to OwnerProc.
        pmtest::PumpMessages();
    }

    HAB hab_ = 0;
    HMQ hmq_ = 0;
    HWND owner_ = 0;
    HWND menu_ = 0, view_ = 0, sort_ = 0;
};

TEST_F(MenuTest, LoadBuildsItemsAndSubmenus) {
    EXPECT_EQ(WinQueryWindow(menu_, QW_OWNER), owner_);
    EXPECT_EQ(LONGFROMMR(Send(menu_, MM_QUERYITEMCOUNT, nullptr, nullptr)), 6u);
    EXPECT_EQ(LONGFROMMR(Send(view_, MM_QUERYITEMCOUNT, nullptr, nullptr)), 2u);
    EXPECT_NE(sort_, 0u);

    MENUITEM mi{};
    EXPECT_EQ(Send(menu_, MM_QUERYITEM, MPFROM2SHORT(3, FALSE), MPFROMP(&mi)), MRFROMLONG(TRUE));
    EXPECT_EQ(mi.iPosition, 3);
    EXPECT_EQ(mi.afStyle, MIS_TEXT | MIS_SUBMENU);
    EXPECT_EQ(mi.id, 3);
    // Items of submenus are found only when asked to search them.
    EXPECT_EQ(Send(menu_, MM_QUERYITEM, MPFROM2SHORT(11, FALSE), MPFROMP(&mi)), MRFROMLONG(FALSE));
    EXPECT_EQ(Send(menu_, MM_QUERYITEM, MPFROM2SHORT(11, TRUE), MPFROMP(&mi)), MRFROMLONG(TRUE));
    // The position counts within the submenu: "Beta" is the second item of kView, hence 1.
    EXPECT_EQ(mi.iPosition, 1);
    EXPECT_EQ(mi.hwndSubMenu, 0u);

    char text[32];
    // mp1 carries the item id and the buffer size. The length of 10 includes the mnemonic mark "~"
    // but not the terminating null.
    EXPECT_EQ(LONGFROMMR(Send(menu_, MM_QUERYITEMTEXT, MPFROM2SHORT(4, sizeof text), MPFROMP(text))), 10u);
    EXPECT_STREQ(text, "~Sortieren");
    EXPECT_EQ(WinLoadMenu(owner_, 0, 901), 0u);  // no such resource
}

TEST_F(MenuTest, ItemAttributesWithAndWithoutSubmenuSearch) {
    struct Case {
        HWND* menu;
        USHORT id;
        BOOL search;
        bool found;
    };
    // Item 11 is out of reach from menu_ without the search flag, but directly reachable from its
    // own submenu. For an item that is not found, setting returns FALSE and the attribute query
    // answers 0.
    const Case cases[] = {
        {&menu_, 1, FALSE, true},  {&menu_, 11, FALSE, false}, {&menu_, 11, TRUE, true},
        {&view_, 11, FALSE, true}, {&view_, 1, TRUE, false},  // the parent is not searched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.id << " search " << c.search);
        MPARAM item = MPFROM2SHORT(c.id, static_cast<USHORT>(c.search));
        EXPECT_EQ(Send(*c.menu, MM_SETITEMATTR, item, MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED)),
                  MRFROMLONG(c.found ? TRUE : FALSE));
        EXPECT_EQ(LONGFROMMR(Send(*c.menu, MM_QUERYITEMATTR, item, MPFROMSHORT(MIA_CHECKED))),
                  c.found ? MIA_CHECKED : 0u);
        // The low half of mp2 is the mask and the high half the new value, so this clears the
        // check mark. Several cases share item 11, and each must start with it unchecked.
        Send(*c.menu, MM_SETITEMATTR, item, MPFROM2SHORT(MIA_CHECKED, 0));
        EXPECT_EQ(LONGFROMMR(Send(*c.menu, MM_QUERYITEMATTR, item, MPFROMSHORT(MIA_CHECKED))), 0u);
    }
    // The mask limits what changes and what is answered.
    Send(menu_, MM_SETITEMATTR, MPFROM2SHORT(5, FALSE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
    // Item 5 was loaded as disabled. Setting with only MIA_CHECKED in the mask must keep that bit,
    // so the full mask reads back both.
    EXPECT_EQ(LONGFROMMR(Send(menu_, MM_QUERYITEMATTR, MPFROM2SHORT(5, FALSE), MPFROMSHORT(0xFFFF))),
              static_cast<ULONG>(MIA_DISABLED | MIA_CHECKED));
    EXPECT_EQ(LONGFROMMR(Send(menu_, MM_QUERYITEMATTR, MPFROM2SHORT(5, FALSE), MPFROMSHORT(MIA_CHECKED))),
              static_cast<ULONG>(MIA_CHECKED));
}

TEST_F(MenuTest, DefaultItemMustBelongToTheMenu) {
    EXPECT_EQ(Send(sort_, MM_SETDEFAULTITEMID, MPFROMSHORT(21), nullptr), MRFROMLONG(TRUE));
    EXPECT_EQ(Send(sort_, MM_SETDEFAULTITEMID, MPFROMSHORT(1), nullptr), MRFROMLONG(FALSE));
    // The refused id 1, an item of the parent menu, must not replace the earlier default 21.
    EXPECT_EQ(LONGFROMMR(Send(sort_, MM_QUERYDEFAULTITEMID, nullptr, nullptr)), 21u);
}

// What a choice sends the owner: the command (or help request) is posted,
// WM_MENUEND is sent when the popup closes, so the command comes after it.
TEST_F(MenuTest, ChoosingAnItem) {
    const Got end{WM_MENUEND, kMenuId, menu_};
    // The low half names the menu as source, the high half is TRUE; commands and help requests are
    // expected with the same mp2.
    const ULONG fromMenu = LONGFROMMP(MPFROM2SHORT(CMDSRC_MENU, TRUE));
    struct Case {
        const char* what;
        USHORT choice;
        bool conditional;
        std::vector<Got> want;
    };
    // "ordinary cascade" must come before "conditional cascade": MakeConditional changes sort_ for
    // the rest of the test. After it, choosing item 4 sends the default item's id 21, whereas
    // before it the same choice sent no command.
    const Case cases[] = {
        {"command", 1, false, {end, {WM_COMMAND, 1, fromMenu}}},
        {"submenu item", 11, false, {end, {WM_COMMAND, 11, fromMenu}}},
        {"help item", 2, false, {end, {WM_HELP, 2, fromMenu}}},
        {"separator", 0xFFFF, false, {end}},
        {"disabled", 5, false, {end}},
        {"ordinary cascade", 4, false, {end}},
        {"conditional cascade", 4, true, {end, {WM_COMMAND, 21, fromMenu}}},
        {"dismissed", 0, false, {end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.conditional) MakeConditional(sort_, 21);
        g_got.clear();
        Choose(c.choice);
        EXPECT_EQ(g_got, c.want);
    }
}

TEST_F(MenuTest, DisabledDefaultOfAConditionalCascadeDoesNothing) {
    MakeConditional(sort_, 21);
    // Item 21 lives in the submenu, so it is reached from menu_ only with the search flag TRUE.
    Send(menu_, MM_SETITEMATTR, MPFROM2SHORT(21, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    // Choosing the cascade stands for choosing its default, so the disabled state of item 21 makes
    // the whole choice fail and nothing is posted.
    EXPECT_FALSE(SelectMenuItem(menu_, 4));
    pmtest::PumpMessages();
    EXPECT_TRUE(g_got.empty());
}

// A display shows the menu and reports the choice later; WinPopupMenu
// returns at once.
class PopupDriver : public testsupport::NullDriver {
public:
    bool ShowPopupMenu(HWND hwndMenu, LONG x, LONG y, ULONG) override {
        shown = hwndMenu;
        at = {x, y};
        // Returning true says that the display has taken the popup over, so WinPopupMenu leaves it
        // open and the owner gets no WM_MENUEND yet.
        return true;
    }

    HWND shown = 0;
    POINTL at{};
};

TEST_F(MenuTest, DisplayedPopupEndsWhenTheDriverSaysSo) {
    PopupDriver driver;
    pm::SetDisplayDriver(&driver);
    EXPECT_EQ(WinPopupMenu(owner_, owner_, menu_, 10, 20, 1, PU_KEYBOARD), TRUE);
    EXPECT_EQ(driver.shown, menu_);
    // The popup was asked for at (10, 20) relative to the owner, which gives 100 + 10 = 110 and 50
    // + 20 = 70.
    EXPECT_EQ(driver.at.x, 110);  // desktop coordinates: the owner stands at (100, 50)
    EXPECT_EQ(driver.at.y, 70);
    pmtest::PumpMessages();
    EXPECT_TRUE(g_got.empty());

    EXPECT_TRUE(SelectMenuItem(view_, 10));  // chosen in the submenu
    // The choice was made through view_, but the popup is ended by its top menu. WM_MENUEND is
    // sent here and overtakes the command posted just before, so it comes first in want.
    EndPopupMenu(menu_);
    EndPopupMenu(menu_);  // only once per popup
    pmtest::PumpMessages();
    // The driver is a local object and must be taken out before the test function returns.
    pm::SetDisplayDriver(nullptr);
    const std::vector<Got> want = {{WM_MENUEND, kMenuId, menu_},
                                   {WM_COMMAND, 10, LONGFROMMP(MPFROM2SHORT(CMDSRC_MENU, TRUE))}};
    EXPECT_EQ(g_got, want);
}

}  // namespace
