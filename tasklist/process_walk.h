// The process snapshot of one refresh and the walk over its process tree.
#pragma once

#include "pm/pm.h"

// The per-process queries of the walk; tests hand in their own to walk
// snapshots built byte by byte. Null members stand for the system's services.
struct ProcessQueries {
    APIRET (*queryModuleName)(HMODULE, ULONG, PSZ) = nullptr;
    APIRET16 (*getPriority)(USHORT, PUSHORT, PID) = nullptr;
};

// Merges every process of a snapshot of `size` bytes: the children of 0,
// each followed by its own subtree (siblings in buffer order), then every
// process not reachable from 0. Reads the buffer only, and never outside it.
void WalkProcessTree(const BYTE* snapshot, ULONG size, const ProcessQueries& queries = {});

// Takes a snapshot (growing the buffer while it does not fit), walks it
// and releases it. False when no snapshot could be had: then nothing was
// merged.
bool RunSnapshotCycle();
