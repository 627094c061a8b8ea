// The container record of one task: the container's record header followed
// directly by the task's own data (2336 bytes).
#pragma once

#include <cstddef>

#include "pm/pm.h"

struct TaskRecord {
    RECORDCORE core;
    CHAR szName[255];     // program name, or the window title
    CHAR szModule[2049];  // full program path, or the window title
    ULONG ulPriority;     // class in the high byte, level in the low byte
    ULONG ulPid;
    ULONG ulThreads;
    HWND hwndTask;    // window-list mode only
    ULONG fSeen;      // marked by the merges of a refresh
    HSWITCH hswitch;  // window-list mode only
    // Process-list mode: when the process started (clock ticks after boot).
    // With the pid it names one process: an id the system hands out again
    // belongs to a new task.
    ULONGLONG ullStartTime;
};

inline constexpr ULONG kTaskDataSize = 2336;

// The own data starts right behind the header, in this order, without gaps.
static_assert(offsetof(TaskRecord, szName) == sizeof(RECORDCORE));
static_assert(offsetof(TaskRecord, szModule) - offsetof(TaskRecord, szName) == 255);
static_assert(offsetof(TaskRecord, ulPriority) - offsetof(TaskRecord, szName) == 2304);
static_assert(offsetof(TaskRecord, ulPid) - offsetof(TaskRecord, szName) == 2308);
static_assert(offsetof(TaskRecord, ulThreads) - offsetof(TaskRecord, szName) == 2312);
static_assert(offsetof(TaskRecord, hwndTask) - offsetof(TaskRecord, szName) == 2316);
static_assert(offsetof(TaskRecord, fSeen) - offsetof(TaskRecord, szName) == 2320);
static_assert(offsetof(TaskRecord, hswitch) - offsetof(TaskRecord, szName) == 2324);
static_assert(offsetof(TaskRecord, ullStartTime) - offsetof(TaskRecord, szName) == 2328);
static_assert(sizeof(TaskRecord) - offsetof(TaskRecord, szName) >= kTaskDataSize);
