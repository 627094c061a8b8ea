// Views and sort orders of the task list.
#pragma once

#include "pm/pm.h"

// View codes: the container's own view flags, also stored in the settings.
inline constexpr ULONG kViewText = 1;
inline constexpr ULONG kViewName = 2;
inline constexpr ULONG kViewIcon = 4;
inline constexpr ULONG kViewDetail = 8;

inline constexpr ULONG kSortByName = 1;
inline constexpr ULONG kSortByPid = 2;
inline constexpr ULONG kSortByPriority = 3;

// Switches the view, keeping the view submenu's check marks and the
// settings in step. Nonzero when the container took the new attributes; 0
// after a refusal (warned).
ULONG SetView(ULONG code);
// Turns the flowed arrangement on or off, likewise.
ULONG SetFlowedView(bool on);
ULONG ToggleFlowedView();

// Reorders the records once.
ULONG SetSortOrder(ULONG order);

SHORT CompareByName(PRECORDCORE first, PRECORDCORE second, PVOID storage);
SHORT CompareByPid(PRECORDCORE first, PRECORDCORE second, PVOID storage);
SHORT CompareByPriority(PRECORDCORE first, PRECORDCORE second, PVOID storage);

// The view shown: 0 none yet, else kViewIcon/Text/Name/Detail.
ULONG CurrentView();
// Whether the arrangement is flowed (Settings.fFlowed == 1).
bool FlowedOn();
