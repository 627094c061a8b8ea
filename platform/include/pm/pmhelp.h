// Help manager: help instances and the requests sent to them.
#pragma once

#include "pm/pmbase.h"

// Declares the structure and calls with which a program creates a help instance, associates it
// with a window and destroys it, plus the requests sent to the instance.
struct HELPINIT {
    ULONG cb;
    ULONG ulReturnCode;
    PSZ pszTutorialName;
    PVOID phtHelpTable;  // a help table resource id, made with PMHELPTABLE_FROM_ID
    HMODULE hmodHelpTableModule;
    HMODULE hmodAccelActionBarModule;
    ULONG idAccelTable;
    ULONG idActionBar;
    PSZ pszHelpWindowTitle;
    ULONG fShowPanelId;
    PSZ pszHelpLibraryName;
};
using PHELPINIT = HELPINIT*;

// Setting the high word to 0xFFFF turns an id into a pointer-sized value: id 0x0064 gives
// 0xFFFF0064. The id must fit in 16 bits, as higher bits vanish in the OR.
inline PVOID PMHELPTABLE_FROM_ID(ULONG id) {
    return reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(0xFFFF0000u | id));
}

inline constexpr ULONG CMIC_HIDE_PANEL_ID = 0;
inline constexpr ULONG CMIC_SHOW_PANEL_ID = 1;

inline constexpr ULONG HM_RESOURCEID = 0;
inline constexpr ULONG HM_PANELNAME = 1;

inline constexpr ULONG HM_DISPLAY_HELP = 0x0222;
inline constexpr ULONG HM_DISMISS_WINDOW = 0x0221;

HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinitHMInitStructure);
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
