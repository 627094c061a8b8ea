/*
 * Passes each window-list entry after the first to MergeSwitchRecord, with its title as both name
 * and module text.
 */
#include "tasklist/switch_scan.h"

#include <cstring>

#include "tasklist/task_list.h"

void ScanSwitchList(const SWBLOCK* block, ULONG count, ULONG blockSize) {
    const ULONG capacity = SwitchBlockCapacity(blockSize);
    // Keeps the loop inside the block: a count of 150 for 10000 bytes becomes 99.
    if (count > capacity) {
        count = capacity;
    }
    // Nothing has read the block yet, so with count 0 it may be null.
    if (count <= 1) {
        return;
    }
    char title[258];
    for (ULONG i = 1; i < count; ++i) {
        const SWENTRY& entry = block->aswentry[i];
        // The title field is zero-terminated by the platform; bound it anyway.
        const std::size_t length = strnlen(entry.swctl.szSwtitle, sizeof entry.swctl.szSwtitle);
        std::memcpy(title, entry.swctl.szSwtitle, length);
        title[length] = '\0';
        MergeSwitchRecord(title, title, entry.hswitch, entry.swctl.idProcess, entry.swctl.hwnd);
    }
}
