// The procfs reader of the process snapshot.
#include "process_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "pm/pmtest.h"

namespace pm::sys {
namespace {

// Succeeds only when the whole range is one number that fits T: "12" gives 12, while "12a", an
// empty range or a value too large for T gives false. A minus sign passes only for a signed T,
// which the nice field needs.
template <typename T>
bool ParseNumber(const char* first, const char* last, T* out) {
    auto [ptr, ec] = std::from_chars(first, last, *out);
    return ec == std::errc() && ptr == last;
}

// "<pid>/<leaf>" into buf, which must hold 32 bytes.
const char* PidPath(char* buf, std::uint32_t pid, const char* leaf) {
    // A 32-bit id has at most 10 digits, so 11 bytes always hold it. "4294967295/stat" with its
    // terminator takes 16 of the 32 bytes.
    char* end = std::to_chars(buf, buf + 11, pid).ptr;
    *end++ = '/';
    std::size_t n = std::strlen(leaf);
    // The extra byte is the terminator, which openat and readlinkat need.
    std::memcpy(end, leaf, n + 1);
    return buf;
}

}  // namespace

bool ParseStatLine(const char* text, std::size_t len, ProcessStat* out) {
    const char* end = text + len;
    const char* open = static_cast<const char*>(std::memchr(text, '(', len));
    const char* close = static_cast<const char*>(memrchr(text, ')', len));
    // The id and one blank come before the '(', so it cannot stand before offset 2: in "7 (sh) S
    // 1" it is at 2 and the id is the one byte before the blank.
    if (open == nullptr || close == nullptr || close < open || open - text < 2) return false;
    if (!ParseNumber(text, open - 1, &out->pid)) return false;
    out->comm = std::string_view(open + 1, static_cast<std::size_t>(close - open - 1));

    // Fields from 3 (state) on, each after one blank. Only the numbers
    // that the snapshot needs are converted.
    int field = 2;
    const char* p = close + 1;
    while (field < 41) {
        while (p < end && *p == ' ') ++p;
        if (p >= end || *p == '\n' || *p == '\0') break;
        const char* tok = p;
        while (p < end && *p != ' ' && *p != '\n') ++p;
        bool ok = true;
        // field is the number of the token just cut out. In "7 (a) b) S 1" the name is "a) b", S
        // becomes field 3 and 1 becomes field 4. The loop ends after field 41, so the rest of the
        // line is not scanned.
        switch (++field) {
        case 3:
            out->state = *tok;
            break;
        case 4:
            ok = ParseNumber(tok, p, &out->parentPid);
            break;
        case 9:
            ok = ParseNumber(tok, p, &out->flags);
            break;
        case 19:
            ok = ParseNumber(tok, p, &out->nice);
            break;
        case 20:
            ok = ParseNumber(tok, p, &out->threads);
            break;
        case 22:
            ok = ParseNumber(tok, p, &out->startTime);
            break;
        case 40:
            ok = ParseNumber(tok, p, &out->rtPriority);
            break;
        case 41:
            ok = ParseNumber(tok, p, &out->policy);
            break;
        default:
            break;
        }
        if (!ok) return false;
    }
    // Very old kernels stop before the scheduling fields: normal policy.
    if (field < 41) {
        out->policy = 0;
        if (field < 40) out->rtPriority = 0;
    }
    // The start time, field 22, is the last one a line must have. On false, *out may already be
    // partly filled.
    return field >= 22;
}

ProcfsSource::ProcfsSource(std::string root) : root_(std::move(root)) {}

ProcfsSource::~ProcfsSource() {
    if (rootFd_ >= 0) close(rootFd_);
}

bool ProcfsSource::OpenRoot() {
    // Opened once and kept for the object's life; O_PATH is enough for a base of openat and
    // readlinkat. A failed open leaves -1, so the next call tries again.
    if (rootFd_ < 0) rootFd_ = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return rootFd_ >= 0;
}

// Needs an open rootFd_, so callers go through OpenRoot first. The text in buf is not terminated,
// and a line longer than cap is cut there.
bool ProcfsSource::ReadStat(std::uint32_t pid, char* buf, std::size_t cap, std::size_t* len) {
    pmtest::CountWork(pmtest::Work::ProcStatRead);
    char path[32];
    int fd = openat(rootFd_, PidPath(path, pid, "stat"), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t used = 0;
    // procfs hands the whole line to the first read; a line that ends in a
    // line feed is complete, which saves the read that would return 0.
    while (used < cap) {
        ssize_t n = read(fd, buf + used, cap - used);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
        if (buf[used - 1] == '\n') break;
    }
    close(fd);
    *len = used;
    return used > 0;
}

bool ProcfsSource::ForEachProcess(const Visitor& visit) {
    if (!OpenRoot()) return false;
    // An O_PATH descriptor cannot be listed, hence a second, readable one; being new, it starts at
    // the first entry. After fdopendir it belongs to dir, and closedir closes it.
    int fd = openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    // The ids are collected before the first visit. A visitor must not start another listing on
    // this object, since that would refill pids_ under the loop below.
    pids_.clear();
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9') continue;  // "self", "sys", ...
        std::uint32_t pid = 0;
        if (ParseNumber(name, name + std::strlen(name), &pid)) pids_.push_back(pid);
    }
    closedir(dir);
    if (!std::is_sorted(pids_.begin(), pids_.end())) std::sort(pids_.begin(), pids_.end());

    char buf[4096];
    for (std::uint32_t pid : pids_) {
        std::size_t len = 0;
        if (!ReadStat(pid, buf, sizeof buf, &len)) continue;  // ended meanwhile
        ProcessStat stat;
        if (!ParseStatLine(buf, len, &stat)) continue;
        // The directory name decides the id, so that it is the one ProgramPath and StartTime look
        // up.
        stat.pid = pid;
        visit(stat);
    }
    return true;
}

int ProcfsSource::ProgramPath(std::uint32_t pid, char* buf, std::size_t cap) {
    if (!OpenRoot()) return -1;
    pmtest::CountWork(pmtest::Work::ProcProgramRead);
    char path[32];
    ssize_t n = readlinkat(rootFd_, PidPath(path, pid, "exe"), buf, cap);
    // readlinkat adds no terminator and cuts a path longer than cap without an error. An empty
    // result counts as unreadable.
    return n > 0 ? static_cast<int>(n) : -1;
}

bool ProcfsSource::StartTime(std::uint32_t pid, std::uint64_t* startTime) {
    if (!OpenRoot()) return false;
    char buf[4096];
    std::size_t len = 0;
    ProcessStat stat;
    // Reads the file afresh, so an id that has passed to a new process gives that process's start
    // time.
    if (!ReadStat(pid, buf, sizeof buf, &len) || !ParseStatLine(buf, len, &stat)) return false;
    *startTime = stat.startTime;
    return true;
}

}  // namespace pm::sys
