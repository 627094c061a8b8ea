// Keeping the container's records equal to the system's tasks: seen marks,
// the two merges, the sweep, and the refresh that runs them.
#pragma once

#include "pm/pm.h"
#include "tasklist/task_record.h"

// Every record of the container, first to last.
TaskRecord* FirstRecord();
TaskRecord* NextRecord(TaskRecord* record);

void ClearSeenMarks();
// Process-list mode: keyed by pid and start time.
void MergeProcessRecord(PCSZ nameText, PCSZ moduleText, ULONG priority, ULONG pid, ULONG threads,
                        ULONGLONG startTime = 0);
// Window-list mode: keyed by window.
void MergeSwitchRecord(PCSZ nameText, PCSZ moduleText, HSWITCH hswitch, ULONG pid, HWND hwnd);
void SweepUnseenRecords();

// Removes one record from the container and frees it (the display is
// updated); drops the program's references to it first.
void RemoveTaskRecord(TaskRecord* record);
// Removes and frees every record, without a redraw request.
void RemoveAllTaskRecords();

// One complete refresh in the mode that Settings.fSwitchList selects now.
void RefreshTaskList();

// The text after the last path separator ('/' or '\'); a kernel thread's
// bracketed name ("[kworker/0:1]") whole.
PCSZ ProgramNameOf(PCSZ path);
