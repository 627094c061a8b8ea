// Shell services: private profiles and the switch list (the desktop's list
// of application windows).
#pragma once

#include "pm/pmbase.h"

// ---- profiles -------------------------------------------------------------
HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
BOOL PrfCloseProfile(HINI hini);
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBufferLength);
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen);
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pData, ULONG cchDataLen);
BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData);

// ---- switch list ----------------------------------------------------------------
inline constexpr ULONG MAXNAMEL = 60;

struct SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    ULONG hprog;
    PID idProcess;
    ULONG idSession;
    ULONG uchVisibility;
    ULONG fbJump;
    CHAR szSwtitle[MAXNAMEL + 4];
    ULONG bProgType;
};
static_assert(sizeof(SWCNTRL) == 96);

struct SWENTRY {
    HSWITCH hswitch;
    SWCNTRL swctl;
};
static_assert(sizeof(SWENTRY) == 100);

struct SWBLOCK {
    ULONG cswentry;
    SWENTRY aswentry[1];
};
using PSWBLOCK = SWBLOCK*;

inline constexpr ULONG SWL_VISIBLE = 0x04;
inline constexpr ULONG SWL_INVISIBLE = 0x01;
inline constexpr ULONG SWL_JUMPABLE = 0x02;

// Fills at most cbBuf bytes of the block and returns the number of entries
// written.
ULONG WinQuerySwitchList(HAB hab, PSWBLOCK pswblk, ULONG cbBuf);
HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid);
ULONG WinSwitchToProgram(HSWITCH hswitch);
ULONG WinQuerySwitchEntry(HSWITCH hswitch, SWCNTRL* pswctl);
