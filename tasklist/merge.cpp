// Seen marks, merges and the sweep.
#include <cstring>
#include <optional>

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

void FreeUninserted(TaskRecord* record) {
    TaskRecord* array[1] = {record};
    WinSendMsg(hwndContainer, CM_FREERECORD, MPFROMP(array), MPFROMLONG(1));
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

// The steps of both merges: allocate a record, fill it (fill(values)), mark
// seen and update (update(record, values)) every record whose key matches,
// then free the new record if any did, else append it. Without a record to
// spare the values go to the staging record: a listed task is still updated,
// a new one waits for the next refresh.
template <typename Fill, typename Matches, typename Update>
void MergeTask(Fill fill, const std::vector<TaskRecord*>* indexed, Matches matches, Update update) {
    TaskRecord* fresh = AllocTaskRecord();
    // Takes the task's values when the container has no record to spare, so
    // that a task already listed is still updated (zeroed only then).
    std::optional<TaskRecord> staging;
    TaskRecord& values = fresh != nullptr ? *fresh : staging.emplace();
    FillHeader(&values);
    fill(values);
    values.fSeen = 1;
    const bool found = UpdateMatching(indexed, matches, [&values, &update](TaskRecord* r) {
        r->fSeen = 1;
        update(r, values);
    });
    if (fresh == nullptr) {
        return;
    }
    if (found) {
        FreeUninserted(fresh);
    } else {
        InsertAtEnd(fresh);
    }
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
    auto fill = [&](TaskRecord& values) {
        CopyBounded(values.szName, sizeof values.szName, ProgramNameOf(nameText));
        CopyBounded(values.szModule, sizeof values.szModule, moduleText);
        values.ulPriority = priority;
        values.ulPid = pid;
        values.ulThreads = threads;
        values.ullStartTime = startTime;
    };
    // A record stands for one process: an id handed out again is a new task.
    auto matches = [pid, startTime](const TaskRecord* r) { return r->ulPid == pid && r->ullStartTime == startTime; };
    // A value that changed is drawn again at once, in that record's place.
    auto update = [](TaskRecord* r, const TaskRecord& values) {
        bool changed = r->ulThreads != values.ulThreads || r->ulPriority != values.ulPriority;
        r->ulThreads = values.ulThreads;
        r->ulPriority = values.ulPriority;
        // The same process now running another program (it called exec):
        // it takes the new name and module, in its place. A window-list
        // record keeps its title.
        if (r->hwndTask == 0 &&
            (std::strcmp(r->szModule, values.szModule) != 0 || std::strcmp(r->szName, values.szName) != 0)) {
            std::memcpy(r->szName, values.szName, sizeof r->szName);
            std::memcpy(r->szModule, values.szModule, sizeof r->szModule);
            changed = true;
        }
        if (changed) {
            InvalidateOne(r);
        }
    };
    MergeTask(fill, RefreshIndex.ByPid(pid), matches, update);
}

void MergeSwitchRecord(PCSZ nameText, PCSZ moduleText, HSWITCH hswitch, ULONG pid, HWND hwnd) {
    auto fill = [&](TaskRecord& values) {
        CopyBounded(values.szName, sizeof values.szName, nameText);
        CopyBounded(values.szModule, sizeof values.szModule, moduleText);
        values.ulPriority = 0;
        values.ulThreads = 0;
        values.ulPid = pid;
        values.hwndTask = hwnd;
        values.hswitch = hswitch;
        values.ullStartTime = 0;
    };
    auto matches = [hwnd](const TaskRecord* r) { return r->hwndTask == hwnd; };
    auto update = [](TaskRecord* r, const TaskRecord& values) {
        const bool nameChanged = std::strcmp(r->szName, values.szName) != 0;
        const bool moduleChanged = std::strcmp(r->szModule, values.szModule) != 0;
        if (nameChanged) {
            std::memcpy(r->szName, values.szName, sizeof r->szName);
        }
        if (moduleChanged) {
            std::memcpy(r->szModule, values.szModule, sizeof r->szModule);
        }
        if (nameChanged || moduleChanged) {
            InvalidateOne(r);
        }
    };
    MergeTask(fill, RefreshIndex.ByWindow(hwnd), matches, update);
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
