/*
 * Lays out process records in a byte buffer, and walks such a buffer to list its record types.
 * Process and WithoutEnd only note what is wanted and return the builder for chaining; Build then
 * writes the bytes and leaves the builder unchanged, so it can run again. RecordTypes moves on by
 * the thread offset and count that Build stored.
 */
#include "support/snapshot_builder.h"

#include <cstring>

#include "pm/procstat.h"

namespace {

// The put and get helpers check no bounds; the caller must keep the whole field inside the buffer.
void Put32(std::vector<BYTE>& buf, std::size_t at, std::uint32_t v) { std::memcpy(buf.data() + at, &v, 4); }
void Put16(std::vector<BYTE>& buf, std::size_t at, std::uint16_t v) { std::memcpy(buf.data() + at, &v, 2); }
std::uint32_t Get32(const std::vector<BYTE>& buf, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, buf.data() + at, 4);
    return v;
}

}  // namespace

SnapshotBuilder& SnapshotBuilder::Process(ULONG pid, ULONG parentPid, USHORT module, USHORT threads) {
    procs_.push_back({pid, parentPid, module, threads});
    return *this;
}

SnapshotBuilder& SnapshotBuilder::WithoutEnd() {
    end_ = false;
    return *this;
}

std::vector<BYTE> SnapshotBuilder::Build(std::size_t size) const {
    using namespace procstat;
    // Fields not written below, thread records among them, stay zero. The size must hold the 64
    // bytes in front plus all records.
    std::vector<BYTE> buf(size, 0);
    std::size_t at = 64;  // leave room for other sections, as the service may
    Put32(buf, kHeaderFirstProcess, static_cast<std::uint32_t>(at));
    for (const Proc& p : procs_) {
        Put32(buf, at + kOffType, kTypeProcess);
        Put32(buf, at + kOffThreads, static_cast<std::uint32_t>(at + kProcessRecordSize));
        Put32(buf, at + kOffPid, p.pid);
        Put32(buf, at + kOffParentPid, p.parentPid);
        Put16(buf, at + kOffModule, p.module);
        Put16(buf, at + kOffThreadCount, p.threads);
        // With 2 threads the next record starts one process record and two thread records further
        // on.
        at += kProcessRecordSize + kThreadRecordSize * p.threads;
    }
    if (end_) {
        Put32(buf, at + kOffType, kTypeEnd);
    } else {
        // Cut right behind the last thread record, or a walk would read the zero bytes that follow
        // as another record.
        buf.resize(at);
    }
    return buf;
}

std::vector<ULONG> RecordTypes(const std::vector<BYTE>& snapshot) {
    using namespace procstat;
    std::vector<ULONG> types;
    std::size_t at = Get32(snapshot, kHeaderFirstProcess);
    while (at + 4 <= snapshot.size()) {
        const ULONG type = Get32(snapshot, at + kOffType);
        types.push_back(type);
        // The type is already listed, so the end record counts, as does a record cut short, whose
        // thread fields are not read.
        if (type == kTypeEnd || at + kProcessRecordSize > snapshot.size()) {
            break;
        }
        std::uint16_t threads;
        std::memcpy(&threads, snapshot.data() + at + kOffThreadCount, 2);
        at = Get32(snapshot, at + kOffThreads) + kThreadRecordSize * threads;
    }
    return types;
}
