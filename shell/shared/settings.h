// The settings record that carries window placement, view, refresh
// interval and list mode from one run to the next (stored as 56 raw bytes).
#pragma once

#include <cstddef>

#include "pm/pm.h"

struct SettingsRecord {
    SWP swp;            // frame position, size and state as last queried
    ULONG ulView;       // 1 text, 2 name, 4 icon, 8 detail (0: icon)
    ULONG fFlowed;      // 1 = flowed arrangement on
    ULONG ulDelay;      // refresh interval in seconds; only the low word is read
    ULONG fSwitchList;  // 1 = window-list mode, 0 = process-list mode
    ULONG ulReserved;   // kept as read
};
static_assert(sizeof(SettingsRecord) == 56);
static_assert(offsetof(SettingsRecord, swp) == 0);
static_assert(offsetof(SWP, fl) == 0 && offsetof(SWP, cy) == 4 && offsetof(SWP, cx) == 8 && offsetof(SWP, y) == 12 &&
              offsetof(SWP, x) == 16 && offsetof(SWP, hwndInsertBehind) == 20 && offsetof(SWP, hwnd) == 24 &&
              offsetof(SWP, ulReserved1) == 28 && offsetof(SWP, ulReserved2) == 32);
static_assert(offsetof(SettingsRecord, ulView) == 36);
static_assert(offsetof(SettingsRecord, fFlowed) == 40);
static_assert(offsetof(SettingsRecord, ulDelay) == 44);
static_assert(offsetof(SettingsRecord, fSwitchList) == 48);
static_assert(offsetof(SettingsRecord, ulReserved) == 52);

inline constexpr PCSZ kProfileName = "Wart.INI";
inline constexpr PCSZ kProfileApp = "Taskwart";
inline constexpr PCSZ kKeyVersion = "Version";
inline constexpr PCSZ kKeySettings = "Settings";
inline constexpr PCSZ kKeyDelay = "Delay";
inline constexpr PCSZ kVersionText = "Taskwart Version 1.2";

inline constexpr USHORT kDefaultDelay = 5;
inline constexpr USHORT kMinDelay = 2;
inline constexpr USHORT kMaxDelay = 20;

// A zero interval becomes the default one, the high word kept; true when
// it did.
bool DefaultZeroDelay(SettingsRecord& settings);

// Brings a stored interval into 2..20 seconds (0 means the default, 5):
// a zero interval would make the refresh timer spin.
void ClampStoredDelay(SettingsRecord& settings);
