// Menus: items, styles, attributes, messages and popup menus.
#pragma once

#include "pm/pmbase.h"

// Describes menu items and names the values used with them: styles and attributes for an item's
// two flag words, messages that edit or query a menu, and flags for showing one as a popup.
struct MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
};
using PMENUITEM = MENUITEM*;

// Each style is a separate bit of afStyle, so styles combine by OR: 0x0001 | 0x0010 is a text item
// that opens a submenu.
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_BITMAP = 0x0002;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_OWNERDRAW = 0x0008;
inline constexpr USHORT MIS_SUBMENU = 0x0010;
inline constexpr USHORT MIS_MULTMENU = 0x0020;
inline constexpr USHORT MIS_SYSCOMMAND = 0x0040;
inline constexpr USHORT MIS_HELP = 0x0080;
inline constexpr USHORT MIS_STATIC = 0x0100;
inline constexpr USHORT MIS_BUTTONSEPARATOR = 0x0200;
inline constexpr USHORT MIS_BREAK = 0x0400;
inline constexpr USHORT MIS_BREAKSEPARATOR = 0x0800;

// Attributes are separate bits too, but live in afAttribute; their values overlap no style bit
// except 0x0020, which is MIS_MULTMENU in afStyle.
inline constexpr USHORT MIA_NODISMISS = 0x0020;
inline constexpr USHORT MIA_FRAMED = 0x1000;
inline constexpr USHORT MIA_CHECKED = 0x2000;
inline constexpr USHORT MIA_DISABLED = 0x4000;
inline constexpr USHORT MIA_HILITED = 0x8000;

inline constexpr ULONG MS_ACTIONBAR = 0x0001;
inline constexpr ULONG MS_TITLEBUTTON = 0x0002;
inline constexpr ULONG MS_VERTICALFLIP = 0x0004;
inline constexpr ULONG MS_CONDITIONALCASCADE = 0x0040;

// The four names share the value -1, so only the context tells them apart. Compare as SHORT: the
// same bits held in a USHORT read 65535 and do not equal -1.
inline constexpr SHORT MIT_END = -1;
inline constexpr SHORT MIT_NONE = -1;
inline constexpr SHORT MIT_ERROR = -1;
inline constexpr SHORT MIT_MEMERROR = -1;

inline constexpr ULONG MM_INSERTITEM = 0x0180;
inline constexpr ULONG MM_DELETEITEM = 0x0181;
inline constexpr ULONG MM_QUERYITEM = 0x0182;
inline constexpr ULONG MM_SETITEM = 0x0183;
inline constexpr ULONG MM_QUERYITEMCOUNT = 0x0184;
inline constexpr ULONG MM_STARTMENUMODE = 0x0185;
inline constexpr ULONG MM_ENDMENUMODE = 0x0186;
inline constexpr ULONG MM_REMOVEITEM = 0x0188;
inline constexpr ULONG MM_SELECTITEM = 0x0189;
inline constexpr ULONG MM_QUERYSELITEMID = 0x018A;
inline constexpr ULONG MM_QUERYITEMTEXT = 0x018B;
inline constexpr ULONG MM_QUERYITEMTEXTLENGTH = 0x018C;
inline constexpr ULONG MM_SETITEMHANDLE = 0x018D;
inline constexpr ULONG MM_SETITEMTEXT = 0x018E;
inline constexpr ULONG MM_ITEMPOSITIONFROMID = 0x018F;
inline constexpr ULONG MM_ITEMIDFROMPOSITION = 0x0190;
inline constexpr ULONG MM_QUERYITEMATTR = 0x0191;
inline constexpr ULONG MM_SETITEMATTR = 0x0192;
inline constexpr ULONG MM_ISITEMVALID = 0x0193;
inline constexpr ULONG MM_QUERYDEFAULTITEMID = 0x0431;
inline constexpr ULONG MM_SETDEFAULTITEMID = 0x0432;

// popup menu flags
inline constexpr ULONG PU_POSITIONONITEM = 0x0001;
inline constexpr ULONG PU_HCONSTRAIN = 0x0002;
inline constexpr ULONG PU_VCONSTRAIN = 0x0004;
inline constexpr ULONG PU_NONE = 0x0000;
// The three DOWN values form one two-bit field, not separate flags: 0x0008 | 0x0010 is 0x0018,
// button 3. Mask with 0x0018 and compare, since testing the button 1 bit alone also succeeds for
// button 3.
inline constexpr ULONG PU_MOUSEBUTTON1DOWN = 0x0008;
inline constexpr ULONG PU_MOUSEBUTTON2DOWN = 0x0010;
inline constexpr ULONG PU_MOUSEBUTTON3DOWN = 0x0018;
inline constexpr ULONG PU_SELECTITEM = 0x0020;
// Unlike the DOWN values, these are independent bits and may be combined freely.
inline constexpr ULONG PU_MOUSEBUTTON1 = 0x0040;
inline constexpr ULONG PU_MOUSEBUTTON2 = 0x0080;
inline constexpr ULONG PU_MOUSEBUTTON3 = 0x0100;
inline constexpr ULONG PU_KEYBOARD = 0x0200;

HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);
