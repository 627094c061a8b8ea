/*
 * Writes a small procfs tree for tests and decodes the process snapshot DosQProcStatus returns.
 * FakeProcfs owns a fresh temporary folder from constructor to destructor, and its methods only
 * change files below that folder. TakeSnapshot fetches a buffer and hands it to ParseSnapshot,
 * which returns either the complete list or nothing. FindProcess then searches such a list. The
 * tree and the parser share no state.
 */
#include "fake_procfs.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pm/pm.h"
#include "pm/procstat.h"

namespace fs = std::filesystem;

FakeProcfs::FakeProcfs() {
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "fakeproc.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

FakeProcfs::~FakeProcfs() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string FakeProcfs::Dir(std::uint32_t pid) const { return root_ + "/" + std::to_string(pid); }

std::string FakeProcfs::StatLine(const FakeProcess& p) {
    // Fields 1..52 of proc_pid_stat(5); the ones not read are plausible
    // constants.
    std::ostringstream s;
    // The pid also serves as process group and session. The priority field depends on the policy:
    // policy 1 or 2 with rtPriority 50 gives -51, while any other policy with nice 5 gives 25.
    s << p.pid << " (" << p.comm << ") " << p.state << ' ' << p.parentPid << ' ' << p.pid << ' ' << p.pid << " 0 -1 "
      << p.flags << " 120 0 0 0 3 1 0 0 "
      << (p.policy == 1 || p.policy == 2 ? -1 - static_cast<int>(p.rtPriority) : 20 + p.nice) << ' ' << p.nice << ' '
      << p.threads << " 0 " << p.startTime << " 8192000 300 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 "
      << p.rtPriority << ' ' << p.policy << " 0 0 0 0 0 0 0 0 0 0 0\n";
    return s.str();
}

void FakeProcfs::Add(const FakeProcess& process) {
    std::string dir = Dir(process.pid);
    fs::create_directories(dir);
    // Written beside and renamed, as a reader may be looking at the same time.
    std::string tmp = dir + "/stat.new";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the rename.
    std::ofstream(tmp, std::ios::binary) << StatLine(process);
    fs::rename(tmp, dir + "/stat");
    std::error_code ec;
    // create_symlink fails on an existing name, so a link from an earlier Add goes first. With an
    // empty exe it stays gone.
    fs::remove(dir + "/exe", ec);
    if (!process.exe.empty()) fs::create_symlink(process.exe, dir + "/exe");
}

void FakeProcfs::Remove(std::uint32_t pid) { fs::remove_all(Dir(pid)); }

// An existing folder is left as it is, stat file included, so use an id that was not added before.
void FakeProcfs::AddVanished(std::uint32_t pid) { fs::create_directories(Dir(pid)); }

void FakeProcfs::AddFile(const std::string& name, const std::string& content) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << content;
}

namespace {

template <typename T>
T Get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

std::optional<std::vector<ListedProcess>> ParseSnapshot(const unsigned char* buffer, std::size_t size) {
    using namespace procstat;
    if (size < kHeaderSize) return std::nullopt;
    std::uint32_t used = Get<std::uint32_t>(buffer);
    std::size_t at = Get<std::uint32_t>(buffer + kHeaderFirstProcess);
    if (used > size || at != kHeaderSize) return std::nullopt;
    std::vector<ListedProcess> list;
    for (;;) {
        // Checked before the type is read, so a list without an end record gives nothing instead
        // of running past the used size.
        if (at + kEndRecordSize > used) return std::nullopt;
        std::uint32_t type = Get<std::uint32_t>(buffer + at + kOffType);
        if (type == kTypeEnd) break;
        if (type != kTypeProcess || at + kProcessRecordSize > used) return std::nullopt;
        ListedProcess p;
        p.pid = Get<std::uint32_t>(buffer + at + kOffPid);
        p.parentPid = Get<std::uint32_t>(buffer + at + kOffParentPid);
        p.module = Get<std::uint16_t>(buffer + at + kOffModule);
        p.threads = Get<std::uint16_t>(buffer + at + kOffThreadCount);
        p.startTime = Get<std::uint64_t>(buffer + at + kOffStartTime);
        p.priority = Get<std::uint16_t>(buffer + at + kOffPriority);
        std::size_t threads = Get<std::uint32_t>(buffer + at + kOffThreads);
        std::size_t next = threads + kThreadRecordSize * p.threads;
        // Must come before the scan below, which relies on threads and next lying inside the
        // buffer.
        if (threads != at + kProcessRecordSize || next > used) return std::nullopt;
        if (std::any_of(buffer + threads, buffer + next, [](unsigned char b) { return b != 0; })) return std::nullopt;
        if (p.module != 0) {
            char path[4096];
            DosQueryModuleName(p.module, sizeof path, path);
            p.modulePath = path;
        }
        list.push_back(std::move(p));
        at = next;
    }
    // The end record has to finish exactly at the used size; bytes counted behind it are a flaw.
    if (at + kEndRecordSize != used) return std::nullopt;
    return list;
}

std::optional<std::vector<ListedProcess>> TakeSnapshot() {
    for (std::size_t size = procstat::kInitialBufferSize; size <= procstat::kMaxBufferSize; size *= 2) {
        std::vector<unsigned char> buffer(size);
        APIRET16 rc = DosQProcStatus(buffer.data(), static_cast<ULONG>(size));
        // Only an overflow leads to another, larger try. Other errors end the search, as does
        // passing kMaxBufferSize.
        if (rc == ERROR_BUFFER_OVERFLOW) continue;
        if (rc != NO_ERROR) return std::nullopt;
        return ParseSnapshot(buffer.data(), size);
    }
    return std::nullopt;
}

// The result points into the list, so it lasts only as long as the list is alive and unchanged.
// With duplicate ids the first one wins.
const ListedProcess* FindProcess(const std::vector<ListedProcess>& list, std::uint32_t pid) {
    auto it = std::find_if(list.begin(), list.end(), [pid](const ListedProcess& p) { return p.pid == pid; });
    return it == list.end() ? nullptr : &*it;
}
