// Walk over the process snapshot: parents before their children, siblings
// in buffer order, then every process not reachable from 0.
#include "tasklist/process_walk.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "pm/procstat.h"
#include "tasklist/task_list.h"
#include "tasklist/task_record.h"

const BYTE* CurrentSnapshot;
ULONG CurrentSnapshotSize;

namespace {

using procstat::ProcessRecord;

// Where the process records of the current snapshot lie, and which records
// name each parent, both in buffer order. Built once per walk so that each
// level of the walk visits only the records it takes, instead of scanning
// the whole buffer (which would make a refresh quadratic in the number of
// processes); the records taken, and their order, are the same.
struct SnapshotView {
    std::vector<ULONG> offsets;
    std::unordered_map<ULONG, std::vector<ULONG>> childrenOf;  // indices into offsets
};
SnapshotView g_view;

// Module text buffer: only used between the query and the merge, never
// across the recursion, so one serves the whole walk. It holds a full
// module path.
char g_moduleText[sizeof(TaskRecord::szModule)];

template <typename T>
T Read(ULONG offset) {
    T value;
    std::memcpy(&value, CurrentSnapshot + offset, sizeof value);
    return value;
}

ProcessQueries g_queries{DosQueryModuleName, DosGetPrty};

ULONG TypeAt(ULONG offset) { return Read<std::uint32_t>(offset + procstat::kOffType); }
void SetTypeAt(ULONG offset, std::uint32_t type) {
    std::memcpy(const_cast<BYTE*>(CurrentSnapshot) + offset + procstat::kOffType, &type, sizeof type);
}

// Lists the process records up to the end record, never reading outside
// the buffer: a record that does not fit, an offset that points backwards
// or a missing end record ends the list.
void BuildView() {
    g_view.offsets.clear();
    g_view.childrenOf.clear();
    const ULONG size = CurrentSnapshotSize;
    if (CurrentSnapshot == nullptr || size < procstat::kHeaderSize) {
        return;
    }
    ULONG offset = Read<std::uint32_t>(procstat::kHeaderFirstProcess);
    while (offset >= procstat::kHeaderSize && offset <= size - 4) {
        if (TypeAt(offset) == procstat::kTypeEnd || size - offset < procstat::kProcessRecordSize) {
            break;
        }
        ProcessRecord rec = Read<ProcessRecord>(offset);
        g_view.childrenOf[rec.parentPid].push_back(static_cast<ULONG>(g_view.offsets.size()));
        g_view.offsets.push_back(offset);
        const std::uint64_t next = std::uint64_t{rec.offThreads} + procstat::kThreadRecordSize * std::uint64_t{rec.threadCount};
        if (rec.offThreads < offset + procstat::kProcessRecordSize || next > size) {
            break;
        }
        offset = static_cast<ULONG>(next);
    }
}

// Queries module and priority of a record and merges it.
void MergeAt(ULONG offset, USHORT& priority) {
    ProcessRecord rec = Read<ProcessRecord>(offset);
    PCSZ text = "Unbekannt";
    if (rec.module != 0) {
        if (g_queries.queryModuleName(rec.module, sizeof g_moduleText, g_moduleText) != NO_ERROR) {
            g_moduleText[0] = '\0';
        }
        text = g_moduleText;
    }
    g_queries.getPriority(PRTYS_PROCESS, &priority, rec.pid);  // on failure the last value stays
    MergeProcessRecord(text, text, priority, rec.pid, rec.threadCount, rec.startTime);
}

ULONG PidAt(ULONG offset) { return Read<std::uint32_t>(offset + procstat::kOffPid); }

void Walk(ULONG parentPid) {
    USHORT priority = 0;
    // First pass: the unvisited children of parentPid, each followed by its
    // own subtree.
    auto it = g_view.childrenOf.find(parentPid);
    if (it != g_view.childrenOf.end()) {
        // The recursion only looks keys up, so this reference stays valid.
        const std::vector<ULONG>& children = it->second;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const ULONG offset = g_view.offsets[children[i]];
            if (TypeAt(offset) == procstat::kTypeVisited) {
                continue;
            }
            MergeAt(offset, priority);
            SetTypeAt(offset, procstat::kTypeVisited);
            const ULONG pid = PidAt(offset);
            // A process with id 0 would start a second top-level walk.
            if (pid != 0) {
                Walk(pid);
            }
        }
    }
    if (parentPid != 0) {
        return;
    }
    // Second pass, top level only: processes no first pass reached (orphans,
    // rings of parents), then every record back to type 1.
    for (ULONG offset : g_view.offsets) {
        if (TypeAt(offset) != procstat::kTypeVisited) {
            MergeAt(offset, priority);
            const ULONG pid = PidAt(offset);
            if (pid != 0) {
                Walk(pid);
            }
        }
        SetTypeAt(offset, procstat::kTypeProcess);
    }
    // A walk started above can mark records the pass had already reset
    // (children that stand before their parent); leave none marked, so the
    // same snapshot walks again the same way.
    for (ULONG offset : g_view.offsets) {
        SetTypeAt(offset, procstat::kTypeProcess);
    }
}

}  // namespace

void SetProcessQueries(const ProcessQueries& queries) {
    g_queries.queryModuleName = queries.queryModuleName != nullptr ? queries.queryModuleName : DosQueryModuleName;
    g_queries.getPriority = queries.getPriority != nullptr ? queries.getPriority : DosGetPrty;
}

void WalkProcessTree(ULONG parentPid) {
    if (parentPid == 0) {
        BuildView();
    }
    Walk(parentPid);
}

bool RunSnapshotCycle() {
    // The size that fitted last time: a machine's process count changes
    // slowly, so the first try nearly always fits.
    static ULONG bufferSize = procstat::kInitialBufferSize;
    for (;;) {
        BYTE* buffer = static_cast<BYTE*>(std::malloc(bufferSize));
        if (buffer == nullptr) {
            return false;
        }
        APIRET16 rc = DosQProcStatus(DosFlatToSel(buffer), bufferSize);
        if (rc == ERROR_BUFFER_OVERFLOW && bufferSize < procstat::kMaxBufferSize) {
            std::free(buffer);
            bufferSize *= 2;
            continue;
        }
        if (rc != NO_ERROR) {
            std::free(buffer);
            return false;
        }
        CurrentSnapshot = buffer;
        CurrentSnapshotSize = bufferSize;
        WalkProcessTree(0);
        std::free(buffer);
        CurrentSnapshotSize = 0;
        return true;
    }
}
