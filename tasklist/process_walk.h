// The process snapshot of one refresh and the walk over its process tree.
#pragma once

#include "pm/pm.h"

// The snapshot being walked: its address and size. Set by the snapshot
// cycle for the length of one walk.
extern const BYTE* CurrentSnapshot;
extern ULONG CurrentSnapshotSize;

// Walks the processes whose parent is `parentPid`, merging each and then
// its children; with 0 it also merges every process not reachable from 0
// and leaves every process record of the snapshot with type 1 again.
void WalkProcessTree(ULONG parentPid);

// The per-process queries of the walk; tests hand in their own to walk
// snapshots built byte by byte. Null members restore the system's services.
struct ProcessQueries {
    APIRET (*queryModuleName)(HMODULE, ULONG, PSZ) = nullptr;
    APIRET16 (*getPriority)(USHORT, PUSHORT, PID) = nullptr;
};
void SetProcessQueries(const ProcessQueries& queries);

// Takes a snapshot (growing the buffer while it does not fit), walks it
// from 0 and releases it. False when no snapshot could be had: then nothing
// was merged.
bool RunSnapshotCycle();
