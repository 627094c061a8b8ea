// Fixed ids of the program's resources and of the windows and controls that
// they name. The numbers are part of the program's interface (the help
// tables and dialog procedures refer to them) and never change.
#pragma once

#include "pm/pmbase.h"

// ---- windows ----------------------------------------------------------------
inline constexpr USHORT ID_MAINWINDOW = 1;  // the main frame, created with resource id 1
inline constexpr USHORT ID_CONTAINER = 2;   // the container child of the client window

// ---- pointers ---------------------------------------------------------------
inline constexpr USHORT IDP_MAINWINDOW = 1;  // frame icon (FCF_ICON with resource id 1)
inline constexpr USHORT IDP_RECORD = 3;      // icon of every task record; same image as 1
inline constexpr USHORT IDP_ABOUT = 1002;    // shown twice in the About dialog

// ---- popup menus ------------------------------------------------------------
inline constexpr USHORT IDM_BACKGROUND = 5;  // popup of the container background
inline constexpr USHORT IDM_RECORD = 100;    // popup of a task record

// items of menu 5
inline constexpr USHORT IDM_EXIT = 6;            // "Verlass~en..."
inline constexpr USHORT IDM_REFRESH = 7;         // "~Erneuern"
inline constexpr USHORT IDM_ABOUT = 8;           // "~Über..." (submenu "~Information")
inline constexpr USHORT IDM_HELP = 9;            // "~Hilfe..." (help item: raises WM_HELP)
inline constexpr USHORT IDM_VIEW = 10;           // "~Ansicht" cascade
inline constexpr USHORT IDM_VIEW_ICON = 11;      // "~Icon"
inline constexpr USHORT IDM_VIEW_TEXT = 12;      // "~Text"
inline constexpr USHORT IDM_VIEW_NAME = 13;      // "~Name"
inline constexpr USHORT IDM_VIEW_DETAIL = 14;    // "~Detail"
inline constexpr USHORT IDM_VIEW_FLOWED = 15;    // "~Flowed"
inline constexpr USHORT IDM_SORT = 16;           // "~Sortieren" cascade
inline constexpr USHORT IDM_SORT_NAME = 17;      // "Name"
inline constexpr USHORT IDM_SORT_PID = 18;       // "PID"
inline constexpr USHORT IDM_SORT_PRIORITY = 19;  // "Priorität"
inline constexpr USHORT IDM_INFORMATION = 21;    // "~Information" cascade
inline constexpr USHORT IDM_SETTINGS = 22;       // "Einstellungen..."

// items of menu 100
inline constexpr USHORT IDM_TASK_INFO = 101;    // "~Information..."
inline constexpr USHORT IDM_TASK_SWITCH = 102;  // "~Umschalten..."
inline constexpr USHORT IDM_TASK_KILL = 103;    // "~Abschießen..."

// every menu separator
inline constexpr USHORT IDM_SEPARATOR = 0xFFFF;

// ---- dialogs ----------------------------------------------------------------
inline constexpr USHORT IDD_SETTINGS = 200;  // "Einstellungen"
inline constexpr USHORT IDD_ABOUT = 1000;    // "Über Taskwart"
inline constexpr USHORT IDD_INFO = 2000;     // "Information"

// a control that the code never addresses
inline constexpr USHORT ID_UNUSED = 0xFFFF;

// controls of dialog 200
inline constexpr USHORT IDC_SET_INTERVALBOX = 201;   // group box "Intervall für Erneuern"
inline constexpr USHORT IDC_SET_SECONDSLABEL = 202;  // "Zeit in Sek."
inline constexpr USHORT IDC_SET_DELAY = 203;         // spin button, 2..20 seconds
inline constexpr USHORT IDC_SET_MISCBOX = 204;       // group box "Verschiedenes"
inline constexpr USHORT IDC_SET_SWITCHLIST = 205;    // radio "Switchlist benutzen"
inline constexpr USHORT IDC_SET_CANCEL = 207;        // "Abbrechen"
inline constexpr USHORT IDC_SET_OK = 208;            // "OK" (default)
inline constexpr USHORT IDC_SET_HELP = 209;          // "Hilfe..." (help button)
inline constexpr USHORT IDC_SET_PROCESSLIST = 210;   // radio "Prozessliste benutzen"

// controls of dialog 1000
inline constexpr USHORT IDC_ABOUT_OK = 1001;

// controls of dialog 2000
inline constexpr USHORT IDC_INFO_OK = 2001;
inline constexpr USHORT IDC_INFO_NAME = 2002;
inline constexpr USHORT IDC_INFO_MODULE = 2003;
inline constexpr USHORT IDC_INFO_PID = 2004;
inline constexpr USHORT IDC_INFO_PRIORITY = 2005;
inline constexpr USHORT IDC_INFO_THREADS = 2006;
inline constexpr USHORT IDC_INFO_HELP = 2008;

// ---- help -------------------------------------------------------------------
inline constexpr USHORT IDH_TABLE = 4001;     // help table of the main window
inline constexpr USHORT IDH_SUBTABLE = 4002;  // its subtable (window 2 -> panel 110)

// panels of the help library WartD.HLP
inline constexpr USHORT IDH_PANEL_MAIN = 110;        // main window and task list
inline constexpr USHORT IDH_PANEL_INFO = 106;        // Information dialog
inline constexpr USHORT IDH_PANEL_SETTINGS = 31101;  // Settings dialog
