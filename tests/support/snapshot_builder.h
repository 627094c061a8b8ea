// Builds process snapshots byte by byte, in the layout the system service
// writes, for walks over odd process trees.
#pragma once

#include <cstdint>
#include <vector>

#include "pm/pm.h"

class SnapshotBuilder {
public:
    SnapshotBuilder& Process(ULONG pid, ULONG parentPid, USHORT module = 1, USHORT threads = 1);
    // Leaves out the end record (the list then runs to the buffer's end).
    SnapshotBuilder& WithoutEnd();
    std::vector<BYTE> Build(std::size_t size = 32768) const;

private:
    struct Proc {
        ULONG pid, parentPid;
        USHORT module, threads;
    };
    std::vector<Proc> procs_;
    bool end_ = true;
};

// The type field of every process record and of the end record, in order.
std::vector<ULONG> RecordTypes(const std::vector<BYTE>& snapshot);
