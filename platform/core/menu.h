// The menu control's state and the entry points of a popup menu, for the
// window procedure, WinPopupMenu and the display driver. A menu window
// (WC_MENU) holds its items; every submenu is a menu window of its own
// (a child of the menu that holds its cascade item).
//
// A popup menu shown by the driver (DisplayDriver::ShowPopupMenu) ends in
// one of two ways, each reported back on the menu's thread:
//   - the user chose an item: SelectMenuItem(menu or submenu, id), then
//     EndPopupMenu(the menu that was popped up);
//   - the user dismissed it: EndPopupMenu(the menu that was popped up).
// EndPopupMenu sends the owner WM_MENUEND (mp1 menu id, mp2 menu window);
// the chosen command was posted before, so it arrives after WM_MENUEND.
// WinPopupMenu hands the driver the position in desktop coordinates
// (lower-left origin), already mapped from its parent window.
// Without a driver WinPopupMenu asks the popup responder (pmtest.h) and
// carries out its answer before it returns: the choice, then WM_MENUEND.
#pragma once

#include <string>
#include <vector>

#include "internal.h"

namespace pm::internal {

class Menu : public ControlState {
public:
    explicit Menu(HWND hwnd) : hwnd_(hwnd) {}

    HWND Window() const { return hwnd_; }
    const std::vector<MenuItemState>& Items() const { return items_; }
    USHORT DefaultItemId() const { return defaultId_; }
    // The menu whose items hold this one as a submenu, or 0 for a top menu.
    HWND ParentMenu() const { return parentMenu_; }

    // The item with this id, here or (searchSubmenus) in any submenu below;
    // *where receives the menu window that holds it. Null when not found.
    MenuItemState* FindItem(USHORT id, bool searchSubmenus, HWND* where = nullptr);

    // The window that receives the menu's commands: the owner given to
    // the open popup, else the top menu's window owner.
    HWND CommandTarget() const;
    bool PopupOpen() const { return popupOpen_; }

    void AddItem(MenuItemState item) { items_.push_back(std::move(item)); }
    void SetParentMenu(HWND parent) { parentMenu_ = parent; }
    void OpenPopup(HWND owner) {
        popupOpen_ = true;
        popupOwner_ = owner;
    }
    void ClosePopup() { popupOpen_ = false; }
    HWND PopupOwner() const { return popupOwner_; }
    MRESULT Message(ULONG msg, MPARAM mp1, MPARAM mp2);

private:
    // One handler per MM_* message; Message unpacks the parameters.
    MRESULT QueryItem(USHORT id, bool search, MENUITEM* out);
    MRESULT SetItemAttr(USHORT id, bool search, USHORT mask, USHORT value);
    MRESULT QueryItemAttr(USHORT id, bool search, USHORT mask);
    MRESULT SetDefaultItemId(USHORT id);
    MRESULT QueryItemText(USHORT id, char* buffer, USHORT cb);
    MRESULT QueryItemTextLength(USHORT id);
    MRESULT SetItemText(USHORT id, PCSZ text);
    MRESULT ItemPositionFromId(USHORT id) const;
    MRESULT ItemIdFromPosition(SHORT pos) const;
    MRESULT IsItemValid(USHORT id, bool search);
    MRESULT InsertItem(const MENUITEM* mi, PCSZ text);
    // MM_DELETEITEM destroys the item's submenu, MM_REMOVEITEM keeps it.
    MRESULT RemoveItem(USHORT id, bool search, bool destroySubmenu);

    HWND hwnd_;
    HWND parentMenu_ = 0;
    bool popupOpen_ = false;
    HWND popupOwner_ = 0;
    USHORT defaultId_ = 0;
    std::vector<MenuItemState> items_;
};

// The menu state of a WC_MENU window, or null.
Menu* MenuFromWindow(HWND hwnd);

}  // namespace pm::internal
