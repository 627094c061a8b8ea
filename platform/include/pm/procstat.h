// Layout of the process snapshot that DosQProcStatus writes.
//
// All values are little-endian. Every "address" inside the buffer is a
// 32-bit offset from the buffer's start. Process ids are 32-bit.
//
//   header:   +0 u32 bytes used   +4 u32 offset of the first process record
//   process:  +0 u32 type (1 process, 3 end of list)
//             +4 u32 offset of the first thread record
//             +8 u32 pid   +12 u32 parent pid   +16..23 unused
//             +24 u16 module handle (0: none)   +26 u16 thread count
//             +28 u64 start time (clock ticks after boot)
//             +36 u16 priority word   +38 u16 unused
//   thread:   28 bytes each, directly behind its process record; the next
//             process record follows the last thread record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace procstat {

inline constexpr std::uint32_t kHeaderFirstProcess = 4;
inline constexpr std::size_t kHeaderSize = 8;

inline constexpr std::uint32_t kTypeVisited = 0;
inline constexpr std::uint32_t kTypeProcess = 1;
inline constexpr std::uint32_t kTypeEnd = 3;

inline constexpr std::size_t kOffType = 0;
inline constexpr std::size_t kOffThreads = 4;
inline constexpr std::size_t kOffPid = 8;
inline constexpr std::size_t kOffParentPid = 12;
inline constexpr std::size_t kOffModule = 24;
inline constexpr std::size_t kOffThreadCount = 26;
inline constexpr std::size_t kOffStartTime = 28;
inline constexpr std::size_t kOffPriority = 36;
inline constexpr std::size_t kProcessRecordSize = 40;
inline constexpr std::size_t kEndRecordSize = 8;
inline constexpr std::size_t kThreadRecordSize = 28;

// The first snapshot buffer a refresh tries, and the largest it may grow to.
inline constexpr std::uint32_t kInitialBufferSize = 32768;
inline constexpr std::uint32_t kMaxBufferSize = 64u * 1024u * 1024u;

// The packed process record as the walk reads it.
#pragma pack(push, 1)
struct ProcessRecord {
    std::uint32_t type;
    std::uint32_t offThreads;
    std::uint32_t pid;
    std::uint32_t parentPid;
    std::uint32_t unused1;
    std::uint32_t unused2;
    std::uint16_t module;
    std::uint16_t threadCount;
    std::uint64_t startTime;
    std::uint16_t priority;
    std::uint16_t unused3;
};
#pragma pack(pop)
static_assert(sizeof(ProcessRecord) == kProcessRecordSize);
static_assert(offsetof(ProcessRecord, type) == kOffType);
static_assert(offsetof(ProcessRecord, offThreads) == kOffThreads);
static_assert(offsetof(ProcessRecord, pid) == kOffPid);
static_assert(offsetof(ProcessRecord, parentPid) == kOffParentPid);
static_assert(offsetof(ProcessRecord, module) == kOffModule);
static_assert(offsetof(ProcessRecord, threadCount) == kOffThreadCount);
static_assert(offsetof(ProcessRecord, startTime) == kOffStartTime);
static_assert(offsetof(ProcessRecord, priority) == kOffPriority);

}  // namespace procstat
