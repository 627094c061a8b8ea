// One refresh: clear the seen marks, merge the tasks of the current mode,
// sweep what was not seen.
#include "shell/shared/globals.h"
#include "tasklist/process_walk.h"
#include "tasklist/refresh_steps.h"
#include "tasklist/switch_scan.h"
#include "tasklist/task_list.h"

namespace {

// Window-list mode: the block comes from a small sub-allocated heap of its
// own, as the list service expects a block it can fill in place. It is
// sized for the entries the list had last time, with room to spare; a
// block that comes back full may have left windows out, and one sized for
// the count the service gives is filled instead, so that every window is
// listed.
void RefreshFromSwitchList() {
    ULONG& expected = SwitchListEntries;  // entries of the last list
    constexpr ULONG kSpare = 32;
    constexpr int kTries = 4;
    ULONG blockSize = SwitchBlockSizeFor(expected + kSpare);
    for (int attempt = 1;; ++attempt) {
        PVOID object = nullptr;
        PVOID block = nullptr;
        if (DosAllocMem(&object, blockSize + 200, PAG_READ | PAG_WRITE) == NO_ERROR && object != nullptr) {
            DosSubSetMem(object, DOSSUB_INIT | DOSSUB_SPARSE_OBJ, blockSize + 100);
            if (DosSubAllocMem(object, &block, blockSize) != NO_ERROR) {
                block = nullptr;
            }
        }
        bool full = false;
        if (block == nullptr) {
            ShowWarning("Fehler beim Einlesen der\nSwitchList!");
        } else {
            ULONG count = WinQuerySwitchList(habMain, static_cast<PSWBLOCK>(block), blockSize);
            full = count >= SwitchBlockCapacity(blockSize) && attempt < kTries;
            if (!full) {
                expected = count;
                ScanSwitchList(static_cast<const SWBLOCK*>(block), count, blockSize);
            }
            DosSubFreeMem(object, block, blockSize);
        }
        if (object != nullptr) {
            DosSubUnsetMem(object);
            DosFreeMem(object);
        }
        if (!full) {
            return;
        }
        // Without a block the service tells how many entries there are.
        expected = WinQuerySwitchList(habMain, nullptr, 0);
        blockSize = SwitchBlockSizeFor(expected + kSpare);
    }
}

// Marks every record seen again: used when no list could be had, so that
// the records stay as they were instead of all being swept away.
void KeepAllRecords() {
    RefreshIndex.End();
    for (TaskRecord* record = FirstRecord(); record != nullptr; record = NextRecord(record)) {
        record->fSeen = 1;
    }
}

}  // namespace

void RefreshTaskList() {
    // A warning box inside a refresh runs a modal loop in which the timer
    // still ticks; a nested refresh would stack one box on the other.
    if (RefreshRunning == 1) {
        return;
    }
    RefreshRunning = 1;
    CancelRefreshInSteps();  // this refresh does all it would have done
    ClearSeenMarks();
    bool listed = true;
    if (Settings.fSwitchList == 0) {
        listed = RunSnapshotCycle();
    } else {
        RefreshFromSwitchList();
    }
    if (listed) {
        SweepUnseenRecords();
    } else {
        KeepAllRecords();
    }
    RefreshRunning = 0;
}
