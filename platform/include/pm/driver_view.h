// What a display driver may read from the core and call in it, besides the
// platform's messages: the driver's half of the driver interface (pm/driver.h
// holds the other half, the calls the core makes into a driver). Everything
// here is in namespace pm::driver, runs on the driver's thread unless said
// otherwise, and hands out views of the core's state rather than copies.
//
// Input to the container goes to its window as the platform's messages
// (WM_BUTTON1DOWN, WM_CHAR, WM_CONTEXTMENU, WM_BEGINDRAG, CM_PICKRECORD...,
// see the end of this file), sent with WinSendMsg, so that it takes the same
// path as any other message and its window procedure alone acts on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pm/pm.h"

namespace pm::internal {
class Container;  // the core's own; a driver reaches it only through ContainerView
}

namespace pm::driver {

// ---- windows -----------------------------------------------------------------------
// Facts about a window, taken under the core's lock at one moment.
struct WindowInfo {
    HWND hwnd = 0;
    HWND parent = 0;
    HWND owner = 0;
    ULONG id = 0;
    ULONG style = 0;
    ULONG predefinedClass = 0;  // 0 for a registered class
    std::string className;      // registered class name, empty for predefined
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent, PM coordinates
    bool visible = false;
    ULONG frameFlags = 0;  // frame creation flags (frames only)
    HPOINTER icon = 0;     // frame icon
    std::string font;      // PP_FONTNAMESIZE, e.g. "8.Helv"
};
bool QueryWindowInfo(HWND hwnd, WindowInfo* info);
std::vector<HWND> ChildWindows(HWND hwnd);  // bottom to top of the z-order

// The window manager or the desktop's window list asks to close a frame.
// The message boxes open on the calling thread are closed first (each with
// its most cautious answer), then the frame gets WM_CLOSE.
void RequestFrameClose(HWND hwndFrame);

// ---- pointers --------------------------------------------------------------------------
// One image of a loaded pointer, ready to draw.
struct PointerImage {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;           // hot spot, counted from the top-left pixel
    std::vector<std::uint32_t> argb;  // 0xAARRGGBB, top row first, width * height
};
// The image of a loaded pointer whose size is nearest to preferredSize pels;
// null for a system pointer or an unknown handle. Stays valid after
// WinDestroyPointer for as long as the caller holds it.
std::shared_ptr<const PointerImage> QueryPointerImage(HPOINTER hptr, int preferredSize);
// SPTR_* of a system pointer or of a private copy of one, 0 for any other.
LONG QuerySystemPointerId(HPOINTER hptr);

// ---- help ------------------------------------------------------------------------------
// Shows a help panel in a window titled windowTitle. The driver installs one
// (null removes it); without it HM_DISPLAY_HELP only records the panel.
using HelpViewer =
    std::function<void(const std::string& windowTitle, const std::string& panelTitle, const std::string& text)>;
void SetHelpViewer(HelpViewer viewer);

// ---- message boxes ---------------------------------------------------------------------
// A message box is a core window of this predefined class value; the driver
// reads what to show from QueryMessageBox and posts
// WM_COMMAND(MPFROMSHORT(button id)) to the box to answer it.
inline constexpr ULONG kMessageBoxClass = 0xF001;
struct MessageBoxButton {
    ULONG id;          // MBID_*
    std::string text;  // e.g. "OK", "Abbrechen"
};
struct MessageBoxInfo {
    HWND owner = 0;
    std::string text;
    std::string title;
    ULONG style = 0;
    std::vector<MessageBoxButton> buttons;
};
bool QueryMessageBox(HWND hwndBox, MessageBoxInfo* info);

// ---- menus -----------------------------------------------------------------------------
// A popup menu shown by the driver (DisplayDriver::ShowPopupMenu) ends in one
// of two ways, each reported on the menu's thread: the user chose an item
// (SelectMenuItem on the menu or submenu that holds it, then EndPopupMenu on
// the menu popped up), or dismissed it (EndPopupMenu only).
struct MenuItemState {
    USHORT id = 0;
    USHORT style = 0;      // MIS_*
    USHORT attribute = 0;  // MIA_*
    std::string text;      // UTF-8, '~' before the mnemonic letter
    HWND hwndSubMenu = 0;  // MIS_SUBMENU: the submenu's window
    ULONG hItem = 0;
};
// The items of a WC_MENU window, null for any other window. Valid until the
// menu changes or the driver returns to its event loop.
const std::vector<MenuItemState>* MenuItems(HWND hwndMenu);
// The menu's default item (MM_SETDEFAULTITEMID), 0 for none.
USHORT MenuDefaultItem(HWND hwndMenu);
// The choice of item `id`: carried out as the menu control does (posts
// WM_COMMAND or WM_HELP to the owner, or runs a conditional cascade's default).
bool SelectMenuItem(HWND hwndMenu, USHORT id);
// The popup closed (with or without a choice): WM_MENUEND to its owner.
void EndPopupMenu(HWND hwndMenu);

// ---- standard controls -------------------------------------------------------------------
// The low style bits that name a static's kind (SS_TEXT, SS_GROUPBOX, SS_ICON).
inline constexpr ULONG kStaticKindMask = 0x000F;
// The pointer an SS_ICON static shows, 0 for none.
HPOINTER StaticIcon(HWND hwnd);
bool ButtonChecked(HWND hwnd);
// The user clicked the button (mouse, Space, Enter or a mnemonic).
void ButtonClick(HWND hwnd);
// The user changed an entry field's text (cut to its limit; EN_CHANGE).
void EntryTyped(HWND hwnd, const std::string& text);
struct SpinInfo {
    LONG lower = 0;
    LONG upper = 0;
    LONG value = 0;    // the last value taken (always within the limits)
    std::string text;  // what the field shows: the value, or what was typed
};
bool QuerySpin(HWND hwnd, SpinInfo* info);
// Arrows, Up/Down keys and the wheel: `steps` up (negative: down).
void SpinStep(HWND hwnd, LONG steps);
// The user typed into a spin button's field.
void SpinTyped(HWND hwnd, const std::string& text);
// The spin button's field lost the keyboard focus.
void SpinFocusLost(HWND hwnd);

// ---- dialogs -----------------------------------------------------------------------------
// The dialog that holds hwnd (hwnd itself when it is one), 0 for none.
HWND DialogOf(HWND hwnd);
enum class DialogKey { Tab, BackTab, Up, Down, Left, Right, Enter, Escape, Space, Help };
// A key pressed in a dialog; true when the dialog manager used it (the
// focused control must not see it then).
bool DialogKeyPress(HWND hwndDlg, DialogKey key);
// A mnemonic letter (UTF-8, one character); true when it pressed or focused
// a control.
bool DialogMnemonic(HWND hwndDlg, const std::string& letter, bool alt);
// The user put the focus on a control (a click): noted, not echoed.
void NoteDialogFocus(HWND hwndControl);

// ---- drags -------------------------------------------------------------------------------
// Called on the dragging thread while a drag the driver began
// (DisplayDriver::BeginDrag) runs. `over` is the container of ours under
// the pointer and `at` the pointer in its window coordinates; outside our
// containers `over` is 0 and `at` the pointer in desktop coordinates.
void DragPointerMoved(HWND over, POINTL at);
void DragReleased(HWND over, POINTL at);
void DragCancelled();

// ---- the container -----------------------------------------------------------------------
// Coordinates: workspace points are independent of scrolling (PM
// orientation, y up); window points count from the container window's lower
// left. window = workspace - Origin(). The driver flips y once, when it draws.
enum class CnrView { Icon, Name, Text, Detail };

// The text that a record shows in a view: pszIcon in the icon view,
// pszName in the name view, pszText in the text view (null as "").
PCSZ CnrRecordText(const RECORDCORE* record, CnrView view);

// How big texts are in the container's font, installed by the driver.
struct CnrMetrics {
    std::function<LONG(std::string_view utf8)> textWidth;  // pels
    LONG lineHeight = 12;                                  // pels of one text line
};

inline constexpr LONG kCnrCellPad = 4;  // left and right inside a detail cell or heading

// A record's place in the current view, workspace coordinates. Empty
// rectangles (xLeft == xRight) for parts the view does not show.
struct CnrRecordLayout {
    PRECORDCORE record = nullptr;
    RECTL bounds{};  // the whole record: what a click hits and what to repaint
    RECTL icon{};    // icon view, name view; detail view: empty (see columns)
    RECTL text{};    // the text of CnrRecordText; detail view: empty (see columns)
};

// A detail-view column: x range in workspace coordinates.
struct CnrColumnLayout {
    const FIELDINFO* field = nullptr;
    LONG xLeft = 0;
    LONG cx = 0;
};

// A container's state as the driver draws it. A small handle: copy it
// freely; it is valid while the container window lives.
class ContainerView {
public:
    // The view of a WC_CONTAINER window; empty (false) for any other.
    static ContainerView Of(HWND hwnd);
    ContainerView() = default;
    explicit operator bool() const { return c_ != nullptr; }
    bool operator==(const ContainerView& other) const { return c_ == other.c_; }

    HWND Window() const;
    ULONG WindowAttr() const;
    CnrView View() const;
    bool SourceEmphasis() const;  // the whole container (CRA_SOURCE on null)
    PRECORDCORE CursoredRecord() const;
    ULONG RecordCount() const;
    // Records in item order (also the painting order: later ones on top).
    PRECORDCORE FirstRecord() const;
    PRECORDCORE NextRecord(const RECORDCORE* record) const;
    bool IsInsertedRecord(const RECORDCORE* record) const;  // live and in the item order
    // Inserted detail columns, left to right (invisible ones included).
    const std::vector<FIELDINFO*>& Columns() const;
    POINTL Origin() const;
    LONG IconSize() const;

    // Layout, made on demand (a query may lay the records out first).
    // Bounding box of every record and the heading row, workspace coordinates.
    RECTL ContentRect() const;
    // Every record whose bounds meet `area` (workspace coordinates), in item
    // order; stops when `visit` returns false.
    void RecordsInRect(const RECTL& area, const std::function<bool(const CnrRecordLayout&)>& visit) const;
    bool RecordLayout(const RECORDCORE* record, CnrRecordLayout* out) const;
    const std::vector<CnrColumnLayout>& DetailColumns() const;
    LONG HeadingHeight() const;
    LONG RowHeight() const;  // detail view
    bool LayoutCurrent() const;
    POINTL WindowToWorkspace(POINTL window) const;
    RECTL WorkspaceToWindow(const RECTL& r) const;

    // Cells of the detail view (see the container's field binding).
    std::string CellText(const FIELDINFO& field, const RECORDCORE* record) const;
    std::string_view CellTextView(const FIELDINFO& field, const RECORDCORE* record, char (&digits)[16]) const;
    HPOINTER CellIcon(const FIELDINFO& field, const RECORDCORE* record) const;
    static std::string TitleText(const FIELDINFO& field);

    // What the driver tells the container about its display: the metrics
    // of the container's font, the part of the window that shows records
    // (the window less the scroll bars) and the origin the scroll bars moved to.
    void SetMetrics(CnrMetrics metrics) const;
    void SetViewSize(SIZEL size) const;
    void ScrollTo(POINTL origin) const;

private:
    explicit ContainerView(internal::Container* c) : c_(c) {}
    internal::Container* c_ = nullptr;
};

// The record under a window point of the container that the screen shows
// there, or null (hit tests for tooltips and assistive tools).
PRECORDCORE CnrRecordAtWindowPoint(HWND hwnd, POINTL pt);

// Input to the container, sent with WinSendMsg to its window:
//   WM_BUTTON1DOWN / WM_BUTTON1UP / WM_BUTTON1DBLCLK, WM_BUTTON2DOWN /
//     WM_BUTTON2UP / WM_BUTTON2DBLCLK: mp1 the pointer in window
//     coordinates (MPFROM2SHORT(x, y)), mp2 MPFROM2SHORT(HT_NORMAL, KC_* of
//     the shift keys held).
//   WM_CONTEXTMENU after a button-2 click (mp1 the point, mp2 high word
//     FALSE) or for Shift+F10 and the menu key (mp2 high word TRUE).
//   WM_BEGINDRAG when the pointer moved by the drag distance with a button
//     held (mp1 the point where the button went down).
//   WM_CHAR for a key: mp1 MPFROMSH2CH(KC_* flags, repeat, scan code), mp2
//     MPFROM2SHORT(character as a UTF-16 unit with KC_CHAR, VK_* with
//     KC_VIRTUALKEY). A character outside the BMP comes as two WM_CHARs.
//     TRUE when the container used the key; the driver passes it on otherwise.
//   CM_PICKRECORD (mp1 the record): an assistive tool picks a record; it is
//     selected and cursored as a click would, and scrolled into view.
inline constexpr ULONG CM_PICKRECORD = 0x0F80;

}  // namespace pm::driver
