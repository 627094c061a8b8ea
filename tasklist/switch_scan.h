#pragma once

#include "pm/pm.h"

inline constexpr ULONG kSwitchBlockSize = 10000;

// Merges the entries of a window-list block from the second on (the first
// is the desktop itself). Never reads past the block's capacity.
void ScanSwitchList(const SWBLOCK* block, ULONG count);
