// The snapshot walk over any bytes: it stays inside the buffer, leaves the
// buffer as it was, and a second walk over the same buffer merges the same
// processes in the same order. The walk is linked alone: the merge and the
// per-process queries are this file's own, the system services it names
// are stubs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "shell/shared/globals.h"
#include "tasklist/process_walk.h"
#include "tasklist/task_list.h"

namespace {

using Merge = std::tuple<std::string, ULONG, ULONG, ULONG, ULONGLONG>;  // module, priority, pid, threads, start
std::vector<Merge> g_merges;

APIRET FakeModuleName(HMODULE hmod, ULONG cb, PSZ buf) {
    if (hmod % 7 == 0) return 6;  // some modules cannot be named
    std::snprintf(buf, cb, "/opt/prog%u", static_cast<unsigned>(hmod));
    return NO_ERROR;
}

APIRET16 FakePriority(USHORT, PUSHORT prty, PID pid) {
    if (pid % 5 == 0) return 1;  // some processes end meanwhile
    *prty = static_cast<USHORT>(0x0200 | (pid & 0xFF));
    return NO_ERROR;
}

std::vector<Merge> Walk(const std::vector<BYTE>& snapshot) {
    g_merges.clear();
    WalkProcessTree(snapshot.data(), static_cast<ULONG>(snapshot.size()), ProcessQueries{FakeModuleName, FakePriority});
    return g_merges;
}

}  // namespace

void MergeProcessRecord(PCSZ, PCSZ moduleText, ULONG priority, ULONG pid, ULONG threads, ULONGLONG startTime) {
    g_merges.emplace_back(moduleText, priority, pid, threads, startTime);
}

PVOID DosFlatToSel(PVOID p) { return p; }
APIRET DosQueryModuleName(HMODULE, ULONG, PSZ) { std::abort(); }
APIRET16 DosQProcStatus(PVOID, ULONG) { std::abort(); }
APIRET16 DosGetPrty(USHORT, PUSHORT, PID) { std::abort(); }
ULONG SnapshotBufferSize;  // of the program's state; the walk alone never reads it

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly `size` bytes, so that a read past the end is caught.
    const std::vector<BYTE> snapshot(data, data + size);
    const std::vector<BYTE> before = snapshot;
    const auto reference = Walk(snapshot);
    if (Walk(snapshot) != reference) std::abort();
    if (snapshot != before) std::abort();  // the walk only reads
    return 0;
}
