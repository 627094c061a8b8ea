// A procfs tree of plain files in a temporary folder: one folder per
// process with its stat file and its exe link, as far as the process
// services read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FakeProcess {
    std::uint32_t pid = 0;
    std::uint32_t parentPid = 0;
    std::string comm = "prozess";
    char state = 'S';  // 'Z': ended, not yet waited for
    std::string exe;   // where the exe link points; empty: the link cannot be read
    std::uint32_t threads = 1;
    int nice = 0;
    std::uint32_t policy = 0;  // SCHED_*
    std::uint32_t rtPriority = 0;
    std::uint32_t flags = 0x00400100;  // PF_* of an ordinary process
    std::uint64_t startTime = 1000;
};

class FakeProcfs {
public:
    FakeProcfs();
    ~FakeProcfs();
    FakeProcfs(const FakeProcfs&) = delete;
    FakeProcfs& operator=(const FakeProcfs&) = delete;

    const std::string& root() const { return root_; }

    // Writes (or rewrites) the process's folder.
    void Add(const FakeProcess& process);
    void Remove(std::uint32_t pid);
    // A folder without a stat file: the process ended after the listing.
    void AddVanished(std::uint32_t pid);
    // Writes a file below the root, e.g. "self" or "cpuinfo".
    void AddFile(const std::string& name, const std::string& content);

    // The stat line the kernel would write for the process.
    static std::string StatLine(const FakeProcess& process);

private:
    std::string Dir(std::uint32_t pid) const;
    std::string root_;
};

// One process record of a snapshot, with its module path as
// DosQueryModuleName gives it ("" for module 0).
struct ListedProcess {
    std::uint32_t pid = 0;
    std::uint32_t parentPid = 0;
    std::uint16_t module = 0;
    std::uint16_t threads = 0;
    std::uint16_t priority = 0;
    std::uint64_t startTime = 0;
    std::string modulePath;
};

// Reads a snapshot strictly: every offset inside the buffer, the thread
// records (zeroed) right behind their process record, the end record, the
// used size in the header. Nothing on any flaw.
std::optional<std::vector<ListedProcess>> ParseSnapshot(const unsigned char* buffer, std::size_t size);
// DosQProcStatus into a buffer that doubles from 32 KiB while it is too
// small, then ParseSnapshot.
std::optional<std::vector<ListedProcess>> TakeSnapshot();
const ListedProcess* FindProcess(const std::vector<ListedProcess>& list, std::uint32_t pid);
