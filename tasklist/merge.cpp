// Seen marks, merges and the sweep.
#include <cstring>

#include "shell/shared/globals.h"
#include "tasklist/bounded_copy.h"
#include "tasklist/task_list.h"

namespace {

TaskRecord* QueryRecord(TaskRecord* after, USHORT cmd) {
    MRESULT mr = WinSendMsg(hwndContainer, CM_QUERYRECORD, MPFROMP(after), MPFROM2SHORT(cmd, CMA_ITEMORDER));
    return static_cast<TaskRecord*>(mr);
}

TaskRecord* AllocTaskRecord() {
    return static_cast<TaskRecord*>(
        WinSendMsg(hwndContainer, CM_ALLOCRECORD, MPFROMLONG(kTaskDataSize), MPFROMLONG(1)));
}

// Header fields every new record carries.
void FillHeader(TaskRecord* record) {
    record->core.cb = sizeof(RECORDCORE);
    record->core.flRecordAttr = CRA_INUSE;
    record->core.ptlIcon = POINTL{20, 20};
    record->core.pszIcon = record->szName;
    record->core.pszText = record->szName;
    record->core.pszName = record->szName;
    record->core.hptrIcon = hptrRecordIcon;
}

void InvalidateOne(TaskRecord* record) {
    TaskRecord* array[1] = {record};
    WinSendMsg(hwndContainer, CM_INVALIDATERECORD, MPFROMP(array), MPFROM2SHORT(1, CMA_NOREPOSITION));
}

void InsertAtEnd(TaskRecord* record) {
    RECORDINSERT ri{};
    ri.cb = sizeof(RECORDINSERT);
    ri.pRecordOrder = CMA_AS_PTR(CMA_END);
    ri.pRecordParent = nullptr;
    ri.fInvalidateRecord = FALSE;
    ri.zOrder = CMA_TOP;
    ri.cRecordsInsert = 1;
    WinSendMsg(hwndContainer, CM_INSERTRECORD, MPFROMP(record), MPFROMP(&ri));
    if (RefreshIndex.Active()) {
        RefreshIndex.Add(record, record->ulPid, record->hwndTask);
    }
    InvalidateOne(record);
}

// Calls update(record) for every record whose key matches; true if any did.
template <typename Matches, typename Update>
bool UpdateMatching(const std::vector<TaskRecord*>* indexed, Matches matches, Update update) {
    bool found = false;
    if (RefreshIndex.Active()) {
        if (indexed != nullptr) {
            for (TaskRecord* record : *indexed) {
                if (matches(record)) {
                    update(record);
                    found = true;
                }
            }
        }
        return found;
    }
    for (TaskRecord* record = FirstRecord(); record != nullptr; record = NextRecord(record)) {
        if (matches(record)) {
            update(record);
            found = true;
        }
    }
    return found;
}

// The steps of both merges: mark seen and update (update(record)) every
// record whose key matches; only a task no record matches gets a record of
// its own, filled (fill(record)) and appended. A known task thus costs no
// record, copy or free; a new one without a record to spare waits for the
// next refresh.
template <typename Matches, typename Update, typename Fill>
void MergeTask(const std::vector<TaskRecord*>* indexed, Matches matches, Update update, Fill fill) {
    const bool found = UpdateMatching(indexed, matches, [&update](TaskRecord* r) {
        r->fSeen = 1;
        update(r);
    });
    if (found) {
        return;
    }
    TaskRecord* fresh = AllocTaskRecord();
    if (fresh == nullptr) {
        return;
    }
    FillHeader(fresh);
    fill(*fresh);
    fresh->fSeen = 1;
    InsertAtEnd(fresh);
}

}  // namespace

TaskRecord* FirstRecord() { return QueryRecord(nullptr, CMA_FIRST); }
TaskRecord* NextRecord(TaskRecord* record) { return QueryRecord(record, CMA_NEXT); }

PCSZ ProgramNameOf(PCSZ path) {
    // A kernel thread's module is its name in brackets ("[kworker/0:1]"),
    // not a path: its slash separates no folder.
    const std::size_t length = std::strlen(path);
    if (length >= 2 && path[0] == '[' && path[length - 1] == ']') {
        return path;
    }
    PCSZ name = path;
    for (PCSZ p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}

void ClearSeenMarks() {
    RefreshIndex.Begin();
    for (TaskRecord* record = FirstRecord(); record != nullptr; record = NextRecord(record)) {
        record->fSeen = 0;
        RefreshIndex.Add(record, record->ulPid, record->hwndTask);
    }
}

void MergeProcessRecord(PCSZ nameText, PCSZ moduleText, ULONG priority, ULONG pid, ULONG threads, ULONGLONG startTime) {
    PCSZ name = ProgramNameOf(nameText);
    // A record stands for one process: an id handed out again is a new task.
    auto matches = [pid, startTime](const TaskRecord* r) { return r->ulPid == pid && r->ullStartTime == startTime; };
    // A value that changed is drawn again at once, in that record's place.
    auto update = [&](TaskRecord* r) {
        bool changed = r->ulThreads != threads || r->ulPriority != priority;
        r->ulThreads = threads;
        r->ulPriority = priority;
        // The same process now running another program (it called exec):
        // it takes the new name and module, in its place. A window-list
        // record keeps its title.
        if (r->hwndTask == 0 && (!EqualsBounded(r->szModule, sizeof r->szModule, moduleText) ||
                                 !EqualsBounded(r->szName, sizeof r->szName, name))) {
            CopyBounded(r->szName, sizeof r->szName, name);
            CopyBounded(r->szModule, sizeof r->szModule, moduleText);
            changed = true;
        }
        if (changed) {
            InvalidateOne(r);
        }
    };
    auto fill = [&](TaskRecord& r) {
        CopyBounded(r.szName, sizeof r.szName, name);
        CopyBounded(r.szModule, sizeof r.szModule, moduleText);
        r.ulPriority = priority;
        r.ulPid = pid;
        r.ulThreads = threads;
        r.ullStartTime = startTime;
    };
    MergeTask(RefreshIndex.ByPid(pid), matches, update, fill);
}

void MergeSwitchRecord(PCSZ nameText, PCSZ moduleText, HSWITCH hswitch, ULONG pid, HWND hwnd) {
    auto matches = [hwnd](const TaskRecord* r) { return r->hwndTask == hwnd; };
    auto update = [&](TaskRecord* r) {
        const bool nameChanged = !EqualsBounded(r->szName, sizeof r->szName, nameText);
        const bool moduleChanged = !EqualsBounded(r->szModule, sizeof r->szModule, moduleText);
        if (nameChanged) {
            CopyBounded(r->szName, sizeof r->szName, nameText);
        }
        if (moduleChanged) {
            CopyBounded(r->szModule, sizeof r->szModule, moduleText);
        }
        if (nameChanged || moduleChanged) {
            InvalidateOne(r);
        }
    };
    auto fill = [&](TaskRecord& r) {
        CopyBounded(r.szName, sizeof r.szName, nameText);
        CopyBounded(r.szModule, sizeof r.szModule, moduleText);
        r.ulPriority = 0;
        r.ulThreads = 0;
        r.ulPid = pid;
        r.hwndTask = hwnd;
        r.hswitch = hswitch;
        r.ullStartTime = 0;
    };
    MergeTask(RefreshIndex.ByWindow(hwnd), matches, update, fill);
}

void SweepUnseenRecords() {
    RefreshIndex.End();
    // Every record before the one removed was seen, so going on from its
    // predecessor removes the same records, in the same order, as starting
    // over at the first record would.
    TaskRecord* previous = nullptr;
    TaskRecord* record = FirstRecord();
    while (record != nullptr) {
        if (record->fSeen == 0) {
            RemoveTaskRecord(record);
            record = previous == nullptr ? FirstRecord() : NextRecord(previous);
        } else {
            previous = record;
            record = NextRecord(record);
        }
    }
}

void RemoveTaskRecord(TaskRecord* record) {
    // A removal outside the sweep (a command run from a box's loop inside a
    // refresh) leaves the index behind; the merges then walk the records.
    RefreshIndex.End();
    ForgetRecord(record);
    TaskRecord* array[1] = {record};
    WinSendMsg(hwndContainer, CM_REMOVERECORD, MPFROMP(array), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
}

void RemoveAllTaskRecords() {
    RefreshIndex.End();
    ForgetRecord(nullptr);
    WinSendMsg(hwndContainer, CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE));
}
