// The process snapshot of one refresh and the walk over its process tree.
#pragma once

#include <functional>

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

// What the walk hands on for each process, in the order of its merges: the
// module text (also the name's source), priority, id, threads, start time.
using ProcessSink = std::function<void(PCSZ text, ULONG priority, ULONG pid, ULONG threads, ULONGLONG startTime)>;
// The same walk, handing each process to `sink` instead of merging it; needs
// no container, so it may run on any thread.
void WalkProcessTree(const BYTE* snapshot, ULONG size, const ProcessQueries& queries, const ProcessSink& sink);

// A snapshot in a buffer from malloc (for the caller to free), starting at
// `bufferSize` bytes and doubling it while the listing does not fit; the
// size that fitted stays in `bufferSize`. Null when none could be had.
BYTE* TakeProcessSnapshot(ULONG& bufferSize);

// Takes a snapshot (growing the buffer while it does not fit), walks it
// and releases it. False when no snapshot could be had: then nothing was
// merged.
bool RunSnapshotCycle();
