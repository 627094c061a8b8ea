#pragma once

#include "pm/pm.h"

// The smallest window-list block a refresh takes (99 entries); a longer
// list takes a block sized for it.
inline constexpr ULONG kSwitchBlockSize = 10000;

inline constexpr ULONG kSwitchCountBytes = ULONG{sizeof(ULONG)};
inline constexpr ULONG kSwitchEntryBytes = ULONG{sizeof(SWENTRY)};
// The largest block a refresh takes (some 670,000 entries).
inline constexpr ULONG kMaxSwitchBlockSize = 64u * 1024u * 1024u;

// Bytes of a block that holds `entries` entries: at least
// kSwitchBlockSize, at most kMaxSwitchBlockSize.
constexpr ULONG SwitchBlockSizeFor(ULONG entries) {
    const unsigned long long size = kSwitchCountBytes + 1ull * kSwitchEntryBytes * entries;
    return size < kSwitchBlockSize      ? kSwitchBlockSize
           : size > kMaxSwitchBlockSize ? kMaxSwitchBlockSize
                                        : static_cast<ULONG>(size);
}

// Entries that a block of `blockSize` bytes holds.
constexpr ULONG SwitchBlockCapacity(ULONG blockSize) {
    return blockSize < kSwitchCountBytes ? 0 : (blockSize - kSwitchCountBytes) / kSwitchEntryBytes;
}

// Merges the entries of a window-list block of `blockSize` bytes from the
// second on (the first is the desktop itself). Never reads past the block.
void ScanSwitchList(const SWBLOCK* block, ULONG count, ULONG blockSize = kSwitchBlockSize);
