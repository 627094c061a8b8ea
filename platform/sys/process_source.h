// Where the process snapshot gets its facts from. The snapshot service is
// generic; procfs is one reader (its root is a parameter so that tests can
// point it at a tree of plain files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::sys {

// What one read of a process's stat file tells.
struct ProcessStat {
    std::uint32_t pid = 0;
    std::uint32_t parentPid = 0;
    char state = 0;           // R, S, D, ... Z (zombie), X (dead)
    std::uint32_t flags = 0;  // kernel task flags (PF_*)
    std::int32_t nice = 0;
    std::uint32_t rtPriority = 0;
    std::uint32_t policy = 0;
    std::uint32_t threads = 0;
    std::uint64_t startTime = 0;  // clock ticks after boot
    std::string_view comm;        // valid during the visit only
};

// The longest program path procfs gives (PATH_MAX less its terminator).
inline constexpr std::size_t kMaxProgramPath = 4096;

inline constexpr std::uint32_t kKernelThreadFlag = 0x00200000;  // PF_KTHREAD

// Parses one stat line ("pid (comm) state ppid ..."). The command name may
// hold blanks, parentheses and line feeds, so it ends at the LAST ')'.
bool ParseStatLine(const char* text, std::size_t len, ProcessStat* out);

class ProcessSource {
public:
    using Visitor = std::function<void(const ProcessStat&)>;
    virtual ~ProcessSource() = default;
    // Visits every process that can be read now, in ascending id order. A
    // process that ends while it is being read is left out. False when the
    // list itself cannot be read.
    virtual bool ForEachProcess(const Visitor& visit) = 0;
    // Full path of the process's program file into buf (not terminated);
    // its length, or -1 when it cannot be read (gone, another user's).
    virtual int ProgramPath(std::uint32_t pid, char* buf, std::size_t cap) = 0;
    // Start time of whatever process holds the id now; false if none.
    virtual bool StartTime(std::uint32_t pid, std::uint64_t* startTime) = 0;
};

class ProcfsSource final : public ProcessSource {
public:
    explicit ProcfsSource(std::string root = "/proc");
    ~ProcfsSource() override;
    ProcfsSource(const ProcfsSource&) = delete;
    ProcfsSource& operator=(const ProcfsSource&) = delete;

    bool ForEachProcess(const Visitor& visit) override;
    int ProgramPath(std::uint32_t pid, char* buf, std::size_t cap) override;
    bool StartTime(std::uint32_t pid, std::uint64_t* startTime) override;

    const std::string& root() const { return root_; }

private:
    bool OpenRoot();
    bool ReadStat(std::uint32_t pid, char* buf, std::size_t cap, std::size_t* len);

    std::string root_;
    int rootFd_ = -1;
    std::vector<std::uint32_t> pids_;  // reused from one listing to the next
};

}  // namespace pm::sys
