// Walk over the process snapshot: parents before their children, siblings
// in buffer order, then every process not reachable from 0.
#include "tasklist/process_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pm/procstat.h"
#include "shell/shared/globals.h"
#include "tasklist/task_list.h"
#include "tasklist/task_record.h"

namespace {

using procstat::ProcessRecord;

// One walk over one snapshot. The buffer is only read; which records the
// walk has merged is kept beside it, by record index.
class SnapshotWalk {
public:
    SnapshotWalk(const BYTE* snapshot, ULONG size, const ProcessQueries& queries, const ProcessSink* sink)
        : snapshot_(snapshot), size_(size), sink_(sink) {
        queries_.queryModuleName = queries.queryModuleName != nullptr ? queries.queryModuleName : DosQueryModuleName;
        queries_.getPriority = queries.getPriority != nullptr ? queries.getPriority : DosGetPrty;
        ListRecords();
        merged_.assign(offsets_.size(), false);
    }

    void Run() {
        USHORT priority = 0;
        MergeChildren(0, priority);
        MergeUnreached(priority);
    }

private:
    template <typename T>
    T Read(ULONG offset) const {
        T value;
        std::memcpy(&value, snapshot_ + offset, sizeof value);
        return value;
    }

    // Lists the process records up to the end record, and which records name
    // each parent, both in buffer order, never reading outside the buffer: a
    // record that does not fit, an offset that points backwards or a missing
    // end record ends the list. Each level of the walk then visits only the
    // records it takes instead of scanning the whole buffer (which would make
    // a refresh quadratic in the number of processes).
    void ListRecords() {
        if (snapshot_ == nullptr || size_ < procstat::kHeaderSize) {
            return;
        }
        ULONG offset = Read<std::uint32_t>(procstat::kHeaderFirstProcess);
        while (offset >= procstat::kHeaderSize && offset <= size_ - 4) {
            if (Read<std::uint32_t>(offset + procstat::kOffType) == procstat::kTypeEnd ||
                size_ - offset < procstat::kProcessRecordSize) {
                break;
            }
            const ProcessRecord rec = Read<ProcessRecord>(offset);
            byParent_.push_back(std::uint64_t{rec.parentPid} << 32 | offsets_.size());
            offsets_.push_back(offset);
            const std::uint64_t next =
                std::uint64_t{rec.offThreads} + procstat::kThreadRecordSize * std::uint64_t{rec.threadCount};
            if (rec.offThreads < offset + procstat::kProcessRecordSize || next > size_) {
                break;
            }
            offset = static_cast<ULONG>(next);
        }
        // Sorted by parent, then by index: each parent's children lie
        // together, in buffer order, in one flat table.
        std::sort(byParent_.begin(), byParent_.end());
    }

    // Queries module and priority of a record and merges it. A failed
    // priority query (the process has just ended) leaves the value the
    // caller's level read last.
    void MergeAt(ULONG index, USHORT& priority) {
        const ProcessRecord rec = Read<ProcessRecord>(offsets_[index]);
        PCSZ text = "Unbekannt";
        if (rec.module != 0) {
            if (queries_.queryModuleName(rec.module, sizeof moduleText_, moduleText_) != NO_ERROR) {
                moduleText_[0] = '\0';
            }
            text = moduleText_;
        }
        queries_.getPriority(PRTYS_PROCESS, &priority, rec.pid);
        if (sink_ != nullptr) {
            (*sink_)(text, priority, rec.pid, rec.threadCount, rec.startTime);
        } else {
            MergeProcessRecord(text, text, priority, rec.pid, rec.threadCount, rec.startTime);
        }
    }

    ULONG PidAt(ULONG index) const { return Read<std::uint32_t>(offsets_[index] + procstat::kOffPid); }

    // The subtree below a process just merged, as a level of its own. A
    // process with id 0 would start a second walk from the top.
    void MergeSubtree(ULONG pid) {
        if (pid != 0) {
            USHORT priority = 0;
            MergeChildren(pid, priority);
        }
    }

    // The children of parentPid not merged yet, each followed by its subtree.
    void MergeChildren(ULONG parentPid, USHORT& priority) {
        const std::uint64_t first = std::uint64_t{parentPid} << 32;
        auto it = std::lower_bound(byParent_.begin(), byParent_.end(), first);
        for (; it != byParent_.end() && (*it >> 32) == parentPid; ++it) {
            const auto index = static_cast<ULONG>(*it & 0xFFFFFFFFu);
            if (merged_[index]) {
                continue;
            }
            MergeAt(index, priority);
            merged_[index] = true;
            MergeSubtree(PidAt(index));
        }
    }

    // Every record no walk from 0 reached (orphans, rings of parents), in
    // buffer order, each followed by its subtree. A record's mark is dropped
    // once the pass is past it, so a subtree merged later in the pass may
    // take it again (an update of the same task); the order of merges is
    // kept exactly as it has always been.
    void MergeUnreached(USHORT& priority) {
        for (ULONG index = 0; index < merged_.size(); ++index) {
            if (!merged_[index]) {
                MergeAt(index, priority);
                MergeSubtree(PidAt(index));
            }
            merged_[index] = false;
        }
    }

    const BYTE* snapshot_;
    ULONG size_;
    ProcessQueries queries_;
    const ProcessSink* sink_;              // null: merge each process at once
    std::vector<ULONG> offsets_;           // process records, buffer order
    std::vector<std::uint64_t> byParent_;  // parent pid << 32 | index into offsets_
    std::vector<bool> merged_;             // by index into offsets_
    // Holds a whole module path (PATH_MAX), longer than a record's module
    // field: the program name is taken from the end of the whole path, and
    // the merge cuts only the module text. Used only between the query and
    // the merge, never across the recursion, so one serves the whole walk.
    char moduleText_[4096 + 1];
};

}  // namespace

void WalkProcessTree(const BYTE* snapshot, ULONG size, const ProcessQueries& queries) {
    SnapshotWalk(snapshot, size, queries, nullptr).Run();
}

void WalkProcessTree(const BYTE* snapshot, ULONG size, const ProcessQueries& queries, const ProcessSink& sink) {
    SnapshotWalk(snapshot, size, queries, &sink).Run();
}

BYTE* TakeProcessSnapshot(ULONG& bufferSize) {
    for (;;) {
        BYTE* buffer = static_cast<BYTE*>(std::malloc(bufferSize));
        if (buffer == nullptr) {
            return nullptr;
        }
        APIRET16 rc = DosQProcStatus(DosFlatToSel(buffer), bufferSize);
        if (rc == ERROR_BUFFER_OVERFLOW && bufferSize < procstat::kMaxBufferSize) {
            std::free(buffer);
            bufferSize *= 2;
            continue;
        }
        if (rc != NO_ERROR) {
            std::free(buffer);
            return nullptr;
        }
        return buffer;
    }
}

bool RunSnapshotCycle() {
    // The size that fitted last time: a machine's process count changes
    // slowly, so the first try nearly always fits.
    ULONG& bufferSize = SnapshotBufferSize;
    BYTE* buffer = TakeProcessSnapshot(bufferSize);
    if (buffer == nullptr) {
        return false;
    }
    WalkProcessTree(buffer, bufferSize);
    std::free(buffer);
    return true;
}
