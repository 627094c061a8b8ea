// Dialog templates 200 (Settings), 1000 (About) and 2000 (Information).
// Dialog units, lower-left corners, y upwards; controls in tab and z order.
#include <iterator>

#include "pm/pmdlg.h"
#include "pm/pmwin.h"
#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"

namespace {

constexpr USHORT kCodepage = 437;
// The assertion below pins the combined value: 0x80000000, 0x10000000, 0x04000000 and 0x80 give
// 0x94000080. A changed platform constant then stops the build instead of altering the dialogs.
constexpr ULONG kFrameStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
static_assert(kFrameStyle == 0x94000080);
constexpr ULONG kFrameFlags = FCF_TITLEBAR;

// WS_GROUP makes each text start a new group, which bounds how far the arrow keys move between
// controls.
constexpr ULONG kText = WS_VISIBLE | WS_GROUP | SS_TEXT;
constexpr ULONG kTextRight = kText | DT_RIGHT;
constexpr ULONG kGroupBox = WS_VISIBLE | WS_GROUP | SS_GROUPBOX;
constexpr ULONG kIcon = WS_VISIBLE | SS_ICON;
constexpr ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG kDefault = kPush | BS_DEFAULT;
// BS_HELP makes the button send WM_HELP instead of WM_COMMAND, so the dialog procedure gets no
// command for it.
constexpr ULONG kHelpButton = kPush | BS_HELP;
// An auto radio button clears the others of its group by itself. Neither radio button of the
// Settings dialog has WS_GROUP, so both belong to the group begun by the "Verschiedenes" box; an
// item with WS_GROUP placed between them would let both be checked.
constexpr ULONG kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr ULONG kReadOnlyLeft = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOSCROLL | ES_MARGIN | ES_READONLY;
// Works by adding a bit because ES_LEFT is zero: 0x8002002C becomes 0x8002002E.
constexpr ULONG kReadOnlyRight = kReadOnlyLeft | ES_RIGHT;
// SPBS_MASTER lets the spin button stand alone, with no other field driving it.
constexpr ULONG kSpin =
    WS_VISIBLE | WS_TABSTOP | WS_GROUP | SPBS_NUMERICONLY | SPBS_JUSTRIGHT | SPBS_MASTER | SPBS_FASTSPIN;
static_assert(kText == 0x80010001 && kTextRight == 0x80010201 && kGroupBox == 0x80010002 && kIcon == 0x80000003);
static_assert(kPush == 0x80020000 && kDefault == 0x80020400 && kHelpButton == 0x80020100 && kRadio == 0x80020004);
static_assert(kReadOnlyLeft == 0x8002002C && kReadOnlyRight == 0x8002002E && kSpin == 0x80030115);

// The About dialog's icon controls name pointer 1002.
constexpr PCSZ kAboutIcon = "#1002";

// Not constexpr: the predefined class names are made with reinterpret_cast.
const DlgItemTemplate kSettingsItems[] = {
    {WC_STATIC, "Intervall für Erneuern", kGroupBox, 3, 80, 125, 26, IDC_SET_INTERVALBOX},
    {WC_STATIC, "Zeit in Sek.", kText, 10, 87, 56, 8, IDC_SET_SECONDSLABEL},
    {WC_SPINBUTTON, "", kSpin, 73, 85, 48, 12, IDC_SET_DELAY},
    {WC_STATIC, "Verschiedenes", kGroupBox, 3, 45, 125, 31, IDC_SET_MISCBOX},
    {WC_BUTTON, "OK", kDefault, 6, 24, 117, 18, IDC_SET_OK},
    {WC_BUTTON, "Hilfe...", kHelpButton, 68, 2, 56, 18, IDC_SET_HELP},
    {WC_BUTTON, "Abbrechen", kPush, 6, 2, 56, 18, IDC_SET_CANCEL},
    {WC_BUTTON, "Prozessliste benutzen", kRadio, 10, 58, 110, 10, IDC_SET_PROCESSLIST},
    {WC_BUTTON, "Switchlist benutzen", kRadio, 10, 48, 109, 10, IDC_SET_SWITCHLIST},
};

// The two icons sit almost symmetrically in the group box, which spans x 4 to 196: the left one
// starts 6 units inside it, and the right one ends at 168 + 21 = 189, 7 units inside.
const DlgItemTemplate kAboutItems[] = {
    {WC_STATIC, "Taskwart 1995", kGroupBox, 4, 23, 192, 63, ID_UNUSED},
    {WC_STATIC, kAboutIcon, kIcon, 10, 59, 21, 16, ID_UNUSED},
    {WC_STATIC, kAboutIcon, kIcon, 168, 59, 21, 16, ID_UNUSED},
    {WC_BUTTON, "OK", kDefault, 11, 2, 178, 18, IDC_ABOUT_OK},
    {WC_STATIC, "Version: 1.2a", kTextRight, 110, 26, 80, 9, ID_UNUSED},
};

// The fields show "n/a" until other text is set. A label and its field share a row through equal y
// values, and the right edges line up: 50 + 161 and 170 + 41 are both 211.
const DlgItemTemplate kInfoItems[] = {
    {WC_STATIC, "Taskwart 1995", kGroupBox, 5, 24, 214, 67, ID_UNUSED},
    {WC_STATIC, "Name:", kText, 11, 71, 26, 9, ID_UNUSED},
    {WC_ENTRYFIELD, "n/a", kReadOnlyLeft, 50, 71, 161, 8, IDC_INFO_NAME},
    {WC_STATIC, "Modul:", kText, 11, 58, 32, 9, ID_UNUSED},
    {WC_ENTRYFIELD, "n/a", kReadOnlyLeft, 50, 58, 161, 8, IDC_INFO_MODULE},
    {WC_STATIC, "PID:", kText, 11, 43, 19, 9, ID_UNUSED},
    {WC_ENTRYFIELD, "n/a", kReadOnlyRight, 50, 43, 40, 8, IDC_INFO_PID},
    {WC_STATIC, "Priorität:", kText, 127, 43, 40, 9, ID_UNUSED},
    {WC_ENTRYFIELD, "n/a", kReadOnlyRight, 170, 43, 41, 8, IDC_INFO_PRIORITY},
    {WC_STATIC, "Threads:", kText, 11, 30, 35, 9, ID_UNUSED},
    {WC_ENTRYFIELD, "n/a", kReadOnlyRight, 50, 30, 40, 8, IDC_INFO_THREADS},
    {WC_BUTTON, "OK", kDefault, 11, 2, 135, 18, IDC_INFO_OK},
    {WC_BUTTON, "Hilfe...", kHelpButton, 159, 2, 55, 18, IDC_INFO_HELP},
};

}  // namespace

// After the flags come x, y, width and height. The size has to enclose the items: the upper group
// box ends at 80 + 26 = 106, within the height of 109. std::size keeps the item count in step with
// the array.
const DlgTemplate kDlgSettings{kCodepage,      "Einstellungen",          kFrameStyle, kFrameFlags, 98, 16, 136, 109,
                               kSettingsItems, std::size(kSettingsItems)};
const DlgTemplate kDlgAbout{kCodepage, "Über Taskwart", kFrameStyle,           kFrameFlags, 147, 84, 198,
                            89,        kAboutItems,     std::size(kAboutItems)};
// The group box reaches 5 + 214 = 219 of 226 units across and 24 + 67 = 91 of 95 up.
const DlgTemplate kDlgInfo{kCodepage, "Information", kFrameStyle, kFrameFlags, 151,
                           10,        226,           95,          kInfoItems,  std::size(kInfoItems)};
