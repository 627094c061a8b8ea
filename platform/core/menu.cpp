// The menu control: menu windows built from menu templates, the MM_*
// messages, choosing an item and popup menus.
#include "menu.h"

#include <cstring>

#include "core/test_seam.h"
#include "pm/driver.h"
#include "pm/pmtest.h"

namespace pm::internal {

namespace {

// Keeps each menu window's items in a Menu object attached to that window, and answers the MM_*
// messages from it. Templates become a tree of menu windows; lookups walk down that tree by item
// id, while commands climb to the top menu to find who receives them. A choice is posted to that
// target, and ending a popup sends WM_MENUEND to the popup's owner. Changes to displayed state are
// reported to the display driver, if there is one. Pointers to items point into a menu's vector,
// so they last only until that menu gains or loses an item.
constexpr int kMaxMenuDepth = 16;  // nesting of submenus in a template

MRESULT MrBool(bool b) { return MRFROMLONG(b ? TRUE : FALSE); }
// Widens through LONG so that a negative code keeps its sign: -1 comes back as all ones, not as
// 65535.
MRESULT MrShort(SHORT s) { return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(s))); }

// Called after the state has been updated, with the window that holds the changed item, which may
// be a submenu of the one that got the message. Without a driver it does nothing.
void MenuChanged(HWND hwnd) {
    if (DisplayDriver* driver = CurrentDisplayDriver()) driver->WindowChanged(hwnd, kChangedState);
}

// Copies text into a buffer of cb bytes, zero-terminated, cut at a
// character boundary; the number of bytes copied without the zero.
LONG CopyText(const std::string& text, char* buffer, LONG cb) {
    if (buffer == nullptr || cb <= 0) return 0;
    // cb counts the terminating zero, so at most cb - 1 bytes of text fit. The loop below then
    // backs off while the first byte left out is a UTF-8 continuation byte. For the bytes 61 C3 A9
    // and cb 3, n starts at 2, text[2] is A9, so n drops to 1 and only 61 is copied.
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(cb - 1));
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<LONG>(n);
}

ULONG WindowId(HWND hwnd) {
    WindowInfo info;
    return QueryWindowInfo(hwnd, &info) ? info.id : 0;
}

// ---- popup responder ----------------------------------------------------------------
pm::core::ResponderSlot<pmtest::PopupMenuResponder>& Responder() {
    // Allocated once and never freed, so the slot stays usable while other statics are destroyed
    // at exit.
    static auto* slot = new pm::core::ResponderSlot<pmtest::PopupMenuResponder>;
    return *slot;
}

// The testing seam: the item a popup menu that no display shows is
// answered with, 0 for none (dismissed).
USHORT TestingChoice(HWND hwndMenu) {
    // The call goes through a local copy, so a responder may install another one while it runs.
    const pmtest::PopupMenuResponder responder = Responder().Get();
    return responder ? responder(hwndMenu) : 0;
}

// ---- building from a template ----------------------------------------------------------
HWND BuildMenu(HWND parent, HWND owner, ULONG id, const MenuItemTemplate* items, std::size_t count, int depth) {
    // The root is depth 0, so depths 0 to 16 are built. A deeper submenu yields 0, and its item is
    // still added, just without a submenu window.
    if (depth > kMaxMenuDepth) return 0;
    HWND hwnd = WinCreateWindow(parent, WC_MENU, "", 0, 0, 0, 0, 0, owner, HWND_TOP, id, nullptr, nullptr);
    if (hwnd == 0) return 0;
    // A window without Menu state cannot hold items, so it is destroyed again and the caller sees
    // a plain failure.
    if (MenuFromWindow(hwnd) == nullptr) {
        WinDestroyWindow(hwnd);
        return 0;
    }
    for (std::size_t i = 0; i < count && items != nullptr; ++i) {
        const MenuItemTemplate& t = items[i];
        MenuItemState item;
        item.id = t.id;
        item.style = t.afStyle;
        item.attribute = t.afAttribute;
        item.text = t.text ? t.text : "";
        if (t.submenu != nullptr) {
            // The recursive call fills the submenu completely before its item joins this menu.
            // This menu is both parent and owner of the submenu, and the parent link set next lets
            // CommandTarget climb back up.
            item.hwndSubMenu = BuildMenu(hwnd, hwnd, t.id, t.submenu, t.submenuCount, depth + 1);
            if (Menu* sub = MenuFromWindow(item.hwndSubMenu)) sub->SetParentMenu(hwnd);
        }
        MenuFromWindow(hwnd)->AddItem(std::move(item));
    }
    return hwnd;
}

}  // namespace

// ---- Menu ------------------------------------------------------------------------------------
Menu* MenuFromWindow(HWND hwnd) { return dynamic_cast<Menu*>(GetControlState(hwnd)); }

// This menu's own items are checked before any submenu, so with duplicate ids the one nearest the
// starting menu on a branch wins; submenus are then searched depth first in item order. *where is
// written only on success.
MenuItemState* Menu::FindItem(USHORT id, bool searchSubmenus, HWND* where) {
    for (MenuItemState& item : items_) {
        if (item.id == id) {
            if (where) *where = hwnd_;
            return &item;
        }
    }
    if (!searchSubmenus) return nullptr;
    for (MenuItemState& item : items_) {
        Menu* sub = item.hwndSubMenu ? MenuFromWindow(item.hwndSubMenu) : nullptr;
        // Skips items whose handle is not a menu window, and a menu listed as its own submenu,
        // which would recurse without end.
        if (sub == nullptr || sub == this) continue;
        if (MenuItemState* found = sub->FindItem(id, true, where)) return found;
    }
    return nullptr;
}

HWND Menu::CommandTarget() const {
    const Menu* top = this;
    // The limit on steps ends the climb even if parent links form a loop. A parent that is no
    // longer a menu window stops it at the last menu reached.
    for (int depth = 0; top->parentMenu_ != 0 && depth < kMaxMenuDepth; ++depth) {
        const Menu* up = MenuFromWindow(top->parentMenu_);
        if (up == nullptr) break;
        top = up;
    }
    // Only the top menu's popup owner counts, so a choice made in a nested submenu still reaches
    // the owner passed to WinPopupMenu.
    if (top->popupOwner_ != 0) return top->popupOwner_;
    return WinQueryWindow(top->hwnd_, QW_OWNER);
}

MRESULT Menu::QueryItem(USHORT id, bool search, MENUITEM* out) {
    HWND where = 0;
    MenuItemState* item = FindItem(id, search, &where);
    if (item == nullptr || out == nullptr) return MrBool(false);
    const auto& list = MenuFromWindow(where)->Items();
    // The position is the index within the menu that holds the item, not within the one asked,
    // hence the list is taken from where.
    out->iPosition = static_cast<SHORT>(item - list.data());
    out->afStyle = item->style;
    out->afAttribute = item->attribute;
    out->id = item->id;
    out->hwndSubMenu = item->hwndSubMenu;
    out->hItem = item->hItem;
    return MrBool(true);
}

MRESULT Menu::SetItemAttr(USHORT id, bool search, USHORT mask, USHORT value) {
    HWND where = 0;
    MenuItemState* item = FindItem(id, search, &where);
    if (item == nullptr) return MrBool(false);
    // Only bits in mask change. With attribute 5, mask 6 and value 2, bit 1 is kept from the old
    // value and bit 2 comes from the new one, giving 3.
    item->attribute = static_cast<USHORT>((item->attribute & ~mask) | (value & mask));
    MenuChanged(where);
    return MrBool(true);
}

MRESULT Menu::QueryItemAttr(USHORT id, bool search, USHORT mask) {
    MenuItemState* item = FindItem(id, search);
    return MRFROMLONG(item ? (item->attribute & mask) : 0);
}

MRESULT Menu::SetDefaultItemId(USHORT id) {
    // The default must be an item of this menu itself.
    if (FindItem(id, false) == nullptr) return MrBool(false);
    // SelectMenuItem reads this id when the menu is a conditional cascade; 0, the initial value,
    // means that no default is set.
    defaultId_ = id;
    MenuChanged(hwnd_);
    return MrBool(true);
}

MRESULT Menu::QueryItemText(USHORT id, char* buffer, USHORT cb) {
    // Submenus are searched.
    MenuItemState* item = FindItem(id, true);
    if (item == nullptr) return MRFROMLONG(0);
    return MRFROMLONG(static_cast<ULONG>(CopyText(item->text, buffer, cb)));
}

MRESULT Menu::QueryItemTextLength(USHORT id) {
    MenuItemState* item = FindItem(id, true);
    // Counts bytes without the terminating zero, so a buffer for the whole text needs one more.
    return MRFROMLONG(item ? static_cast<ULONG>(item->text.size()) : 0);
}

MRESULT Menu::SetItemText(USHORT id, PCSZ text) {
    HWND where = 0;
    MenuItemState* item = FindItem(id, true, &where);
    if (item == nullptr) return MrBool(false);
    item->text = text ? text : "";
    MenuChanged(where);
    return MrBool(true);
}

MRESULT Menu::ItemPositionFromId(USHORT id) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == id) return MrShort(static_cast<SHORT>(i));
    }
    return MrShort(MIT_NONE);
}

MRESULT Menu::ItemIdFromPosition(SHORT pos) const {
    // Message casts the position to SHORT, so 0xFFFF arrives here as -1 and is rejected.
    if (pos < 0 || static_cast<std::size_t>(pos) >= items_.size()) return MrShort(MIT_ERROR);
    return MRFROMLONG(items_[static_cast<std::size_t>(pos)].id);
}

MRESULT Menu::IsItemValid(USHORT id, bool search) {
    MenuItemState* item = FindItem(id, search);
    return MrBool(item != nullptr && !(item->attribute & MIA_DISABLED));
}

MRESULT Menu::InsertItem(const MENUITEM* mi, PCSZ text) {
    if (mi == nullptr) return MrShort(MIT_ERROR);
    MenuItemState item;
    item.id = mi->id;
    item.style = mi->afStyle;
    item.attribute = mi->afAttribute;
    item.hwndSubMenu = mi->hwndSubMenu;
    item.hItem = mi->hItem;
    item.text = (text && (mi->afStyle & MIS_TEXT)) ? text : "";
    // A negative position, or one past the end, appends. With three items, position 7 becomes 3,
    // while 1 inserts before the second item.
    std::size_t pos = (mi->iPosition < 0 || static_cast<std::size_t>(mi->iPosition) > items_.size())
                          ? items_.size()
                          : static_cast<std::size_t>(mi->iPosition);
    if (Menu* sub = MenuFromWindow(item.hwndSubMenu)) sub->SetParentMenu(hwnd_);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
    MenuChanged(hwnd_);
    return MrShort(static_cast<SHORT>(pos));
}

MRESULT Menu::RemoveItem(USHORT id, bool search, bool destroySubmenu) {
    HWND where = 0;
    MenuItemState* item = FindItem(id, search, &where);
    if (item == nullptr) return MRFROMLONG(static_cast<ULONG>(items_.size()));
    Menu* holder = MenuFromWindow(where);
    // Saved before the erase, which invalidates item. The item leaves the list before its submenu
    // is destroyed, so the list does not refer to a dead window meanwhile.
    HWND sub = item->hwndSubMenu;
    auto& list = holder->items_;
    list.erase(list.begin() + (item - list.data()));
    if (sub != 0) {
        if (destroySubmenu) {
            WinDestroyWindow(sub);
        } else if (Menu* m = MenuFromWindow(sub)) {
            // A submenu that is kept becomes a top menu, so CommandTarget no longer climbs from it
            // into the old parent.
            m->SetParentMenu(0);
        }
    }
    MenuChanged(where);
    return MRFROMLONG(static_cast<ULONG>(items_.size()));
}

MRESULT Menu::Message(ULONG msg, MPARAM mp1, MPARAM mp2) {
    // These fit messages whose mp1 packs an id and a flag. MM_INSERTITEM passes a pointer in mp1
    // and MM_QUERYITEMTEXT a buffer size in the upper half, so those cases decode mp1 themselves.
    const USHORT id = SHORT1FROMMP(mp1);
    const bool search = SHORT2FROMMP(mp1) != 0;
    switch (msg) {
    case MM_QUERYITEM:
        return QueryItem(id, search, static_cast<MENUITEM*>(mp2));
    case MM_SETITEMATTR:
        return SetItemAttr(id, search, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    case MM_QUERYITEMATTR:
        return QueryItemAttr(id, search, SHORT1FROMMP(mp2));
    case MM_SETDEFAULTITEMID:
        return SetDefaultItemId(id);
    case MM_QUERYDEFAULTITEMID:
        return MRFROMLONG(defaultId_);
    case MM_QUERYITEMCOUNT:
        return MRFROMLONG(static_cast<ULONG>(items_.size()));
    // mp1: item id, buffer size; mp2: the buffer.
    case MM_QUERYITEMTEXT:
        return QueryItemText(id, static_cast<char*>(mp2), SHORT2FROMMP(mp1));
    case MM_QUERYITEMTEXTLENGTH:
        return QueryItemTextLength(id);
    case MM_SETITEMTEXT:
        return SetItemText(id, static_cast<PCSZ>(mp2));
    case MM_ITEMPOSITIONFROMID:
        return ItemPositionFromId(id);
    case MM_ITEMIDFROMPOSITION:
        return ItemIdFromPosition(static_cast<SHORT>(id));
    case MM_ISITEMVALID:
        return IsItemValid(id, search);
    case MM_INSERTITEM:
        return InsertItem(static_cast<const MENUITEM*>(mp1), static_cast<PCSZ>(mp2));
    case MM_DELETEITEM:
    case MM_REMOVEITEM:
        return RemoveItem(id, search, msg == MM_DELETEITEM);
    case MM_ENDMENUMODE:
        EndPopupMenu(hwnd_);
        return MrBool(true);
    default:
        return WinDefWindowProc(hwnd_, msg, mp1, mp2);
    }
}

MRESULT MenuWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        // The window owns its Menu from creation on; returning FALSE lets the creation continue.
        SetControlState(hwnd, std::make_unique<Menu>(hwnd));
        return MRFROMLONG(FALSE);
    }
    Menu* menu = MenuFromWindow(hwnd);
    if (menu == nullptr || msg < MM_INSERTITEM || msg > MM_SETDEFAULTITEMID) {
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    return menu->Message(msg, mp1, mp2);
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

// ---- choosing an item and ending a popup ------------------------------------------------------
bool SelectMenuItem(HWND hwndMenu, USHORT id) {
    // Each turn follows one conditional cascade to its default item. If item 10 opens such a
    // submenu with default 12, the second turn looks up 12 in the submenu and posts 12, not 10.
    // The turn limit bounds a chain of defaults.
    for (int depth = 0; depth < kMaxMenuDepth; ++depth) {
        Menu* menu = MenuFromWindow(hwndMenu);
        if (menu == nullptr) return false;
        HWND where = 0;
        MenuItemState* item = menu->FindItem(id, true, &where);
        if (item == nullptr || (item->attribute & MIA_DISABLED) || (item->style & MIS_SEPARATOR)) return false;
        if (item->style & MIS_SUBMENU) {
            // A conditional cascade runs its default item; an ordinary one
            // only opens.
            Menu* sub = MenuFromWindow(item->hwndSubMenu);
            if (sub == nullptr || !(WinQueryWindowULong(item->hwndSubMenu, QWL_STYLE) & MS_CONDITIONALCASCADE) ||
                sub->DefaultItemId() == 0 || sub->DefaultItemId() == id) {
                return false;
            }
            hwndMenu = item->hwndSubMenu;
            id = sub->DefaultItemId();
            continue;
        }
        HWND target = MenuFromWindow(where)->CommandTarget();
        MPARAM source = MPFROM2SHORT(CMDSRC_MENU, TRUE);
        // Help takes precedence when an item carries both the help and the system command style.
        ULONG msg = (item->style & MIS_HELP) ? WM_HELP : (item->style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
        return WinPostMsg(target, msg, MPFROMSHORT(id), source) != FALSE;
    }
    return false;
}

void EndPopupMenu(HWND hwndMenu) {
    Menu* menu = MenuFromWindow(hwndMenu);
    if (menu == nullptr || !menu->PopupOpen()) return;
    // Closed before the owner is told, so a nested EndPopupMenu from its WM_MENUEND handler
    // returns at once. ClosePopup leaves the owner in place for the send below.
    menu->ClosePopup();
    WinSendMsg(menu->PopupOwner(), WM_MENUEND, MPFROMLONG(WindowId(hwndMenu)), MPFROMHWND(hwndMenu));
}

}  // namespace pm::driver

// ---- public services ------------------------------------------------------------------------------
using namespace pm::internal;

HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu) {
    std::size_t size = 0;
    const auto* t = static_cast<const MenuTemplate*>(PmFindResource(hmod, RT_MENU, idMenu, &size));
    if (t == nullptr || size < sizeof(MenuTemplate)) return 0;
    // Without a frame the menu is created under HWND_OBJECT and has no owner, as suits a popup
    // menu whose owner is given when it opens.
    HWND parent = hwndFrame != 0 ? hwndFrame : HWND_OBJECT;
    return BuildMenu(parent, hwndFrame, idMenu, t->items, t->count, 0);
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs) {
    Menu* menu = MenuFromWindow(hwndMenu);
    pmtest::NoteCall("WinPopupMenu menu=", hwndMenu, " item=", idItem);
    if (menu == nullptr) return FALSE;
    EndPopupMenu(hwndMenu);  // one popup of a menu at a time
    // Looked up again because the owner handles WM_MENUEND during the call above and may destroy
    // the menu there.
    menu = MenuFromWindow(hwndMenu);
    if (menu == nullptr) return FALSE;
    menu->OpenPopup(hwndOwner);
    if (pm::DisplayDriver* driver = pm::CurrentDisplayDriver()) {
        POINTL pt{x, y};
        WinMapWindowPoints(hwndParent, HWND_DESKTOP, &pt, 1);
        // When the driver accepts, the popup is still open on return, and the driver ends it
        // later. When it declines, the testing path below answers as if there were no driver.
        if (driver->ShowPopupMenu(hwndMenu, pt.x, pt.y, fs)) return TRUE;
    }
    const USHORT chosen = TestingChoice(hwndMenu);
    if (chosen != 0) SelectMenuItem(hwndMenu, chosen);
    EndPopupMenu(hwndMenu);
    return TRUE;
}

namespace pmtest {

void SetPopupMenuResponder(PopupMenuResponder responder) { Responder().Set(std::move(responder)); }

}  // namespace pmtest
