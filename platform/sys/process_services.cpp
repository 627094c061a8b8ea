// The process snapshot (DosQProcStatus) and the services that answer from
// it: DosGetPrty, DosQueryModuleName and DosKillProcess.
//
// A snapshot reads every process's stat file once. What is known about a
// process (its module above all, which costs a readlink) is kept from one
// snapshot to the next under its id and start time, so a refresh reads the
// program file of new processes only. The kept facts are sorted by id, as
// the listing is, and matched by one merge pass.
//
// Each process is pinned by a handle (a pidfd) from its first sighting on,
// and signalled through it alone: a process that has ended cannot be
// signalled, and one that took its id within the same clock tick (same id,
// same start time) is told apart by the handle, which reports the end of
// the process it was opened for.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "pm/pmdos.h"
#include "pm/pmtest.h"
#include "pm/procstat.h"
#include "heap_policy.h"
#include "module_table.h"
#include "process_handles.h"
#include "process_services.h"
#include "process_source.h"
#include "../common/utf8_prefix.h"

namespace pm::sys {
namespace {

constexpr std::uint32_t kSchedFifo = 1;
constexpr std::uint32_t kSchedRr = 2;
constexpr std::uint32_t kSchedIdle = 5;
constexpr std::uint32_t kSchedDeadline = 6;

// Priority word: class in the high byte, level 0..31 in the low byte.
std::uint16_t PriorityWord(const ProcessStat& stat) {
    switch (stat.policy) {
    case kSchedIdle:
        return PRTYC_IDLETIME << 8;
    case kSchedFifo:
    case kSchedRr: {
        // Real-time priorities 1..99 spread over the levels 0..31, rounded.
        std::uint32_t rt = std::clamp<std::uint32_t>(stat.rtPriority, 1, 99);
        return static_cast<std::uint16_t>((PRTYC_TIMECRITICAL << 8) | (((rt - 1) * 31 + 49) / 98));
    }
    case kSchedDeadline:
        return (PRTYC_TIMECRITICAL << 8) | 31;  // runs before any real-time task
    default: {
        // Normal and batch: nice 19 -> level 0 ... nice -20 -> level 31,
        // level = round((19 - nice) * 31 / 39).
        int nice = std::clamp(stat.nice, -20, 19);
        return static_cast<std::uint16_t>((PRTYC_REGULAR << 8) | (((19 - nice) * 31 + 19) / 39));
    }
    }
}

void Put16(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void Put64(unsigned char* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// A hash of the command name: a process whose name changed has run another
// program (exec). Kept instead of the name, which would take 64 bytes a
// process for one comparison a refresh.
std::uint32_t CommHash(std::string_view comm) {
    const std::uint64_t h = std::hash<std::string_view>{}(comm);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// What the last snapshot said about one process (32 bytes: the table holds
// one per process between refreshes).
struct Known {
    std::uint64_t startTime;
    std::uint32_t pid;
    std::uint32_t parentPid;
    std::uint32_t commHash;  // to notice a new program in the same process
    int handle;              // pins the process; -1 without one (none to spare)
    std::uint16_t module;
    std::uint16_t threads;
    std::uint16_t priority;
    // A new process under the id and start time of one listed before (the
    // id reused within one clock tick): left out of one listing, so that
    // the record of the process that ended goes before this one is listed.
    bool unlisted;
};
static_assert(sizeof(Known) == 32);

// No handle could be had, for a reason that leaves the check by start time.
bool NoHandleSupport(int err) { return err == ENOSYS || err == EMFILE || err == ENFILE; }

APIRET KillErrorOf(int err) {
    switch (err) {
    case ESRCH:
        return ERROR_INVALID_PROCID;
    case EPERM:
    case EACCES:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

class ProcessTable {
public:
    // Never destroyed: an exit from inside the display driver (the display
    // lost) runs the exit-time destructors while the refresh thread may
    // still walk the table.
    static ProcessTable& Instance() {
        static ProcessTable* const table = new ProcessTable;
        return *table;
    }

    void UseRoot(const std::string& root) {
        std::lock_guard lock(mu_);
        source_ = std::make_unique<ProcfsSource>(root.empty() ? "/proc" : root);
        ForgetKnownLocked();
        // The processes of a fake tree are not there to be pinned; the check
        // by start time at the signal stays for them.
        handles_ = MakePidfdHandles();
        pinOnSighting_ = root.empty();
        overflowed_ = false;
        // A fake tree changes only when its test says so: no reading ahead.
        readAhead_ = root.empty();
        ForgetCallsLocked();
    }

    void UseHandles(std::shared_ptr<ProcessHandles> handles) {
        std::lock_guard lock(mu_);
        ForgetKnownLocked();
        handles_ = handles ? std::move(handles) : MakePidfdHandles();
        pinOnSighting_ = true;
        ForgetCallsLocked();
    }

    void SetReadAhead(bool on) {
        std::lock_guard lock(mu_);
        readAhead_ = on;
        ForgetCallsLocked();
    }

    // Reads the listing the next call hands out, now, on this thread.
    void ReadAheadNow() {
        std::lock_guard lock(mu_);
        ReadAheadLocked();
        aheadFreshFor_ = std::chrono::seconds(10);
    }

    ~ProcessTable() {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        wake_.notify_all();
        if (reader_.joinable()) reader_.join();
    }

    APIRET16 Snapshot(void* buffer, ULONG cb) {
        if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
        auto* out = static_cast<unsigned char*>(buffer);
        if (pmtest::ShouldFail(pmtest::Fault::ProcStatus)) {
            MarkIncomplete(out, cb);
            return ERROR_ACCESS_DENIED;
        }
        std::lock_guard lock(mu_);
        if (trimDue_) {
            trimDue_ = false;
            ReturnFreeHeapPages();
        }
        // A caller whose buffer was too small asks again at once with a
        // larger one: it gets the listing just read instead of a new pass
        // over procfs per doubling (five of them for 5,000 processes).
        const auto now = Clock::now();
        if (!(overflowed_ && now - overflowAt_ < kRetryWindow)) {
            // A listing read ahead a moment ago is handed out once; else
            // procfs is read now.
            const bool ahead = aheadReady_ && now - aheadAt_ <= aheadFreshFor_;
            aheadReady_ = false;
            const bool listed = ahead || ReadLocked();
            NoteCallLocked(now);
            if (!listed) {
                overflowed_ = false;
                MarkIncomplete(out, cb);
                return ERROR_FILE_NOT_FOUND;
            }
        }
        overflowed_ = false;

        std::uint64_t need = procstat::kHeaderSize + procstat::kEndRecordSize;
        for (const Known& k : known_) {
            if (!k.unlisted) need += procstat::kProcessRecordSize + procstat::kThreadRecordSize * k.threads;
        }
        if (need > cb) {
            overflowed_ = true;
            overflowAt_ = now;
            MarkIncomplete(out, cb);
            return ERROR_BUFFER_OVERFLOW;
        }

        std::uint32_t at = procstat::kHeaderSize;
        for (const Known& k : known_) {
            if (k.unlisted) continue;
            unsigned char* rec = out + at;
            std::memset(rec, 0, procstat::kProcessRecordSize);
            std::uint32_t threadsAt = at + procstat::kProcessRecordSize;
            Put32(rec + procstat::kOffType, procstat::kTypeProcess);
            Put32(rec + procstat::kOffThreads, threadsAt);
            Put32(rec + procstat::kOffPid, k.pid);
            Put32(rec + procstat::kOffParentPid, k.parentPid);
            Put16(rec + procstat::kOffModule, k.module);
            Put16(rec + procstat::kOffThreadCount, k.threads);
            Put64(rec + procstat::kOffStartTime, k.startTime);
            Put16(rec + procstat::kOffPriority, k.priority);
            std::size_t threadBytes = procstat::kThreadRecordSize * k.threads;
            std::memset(out + threadsAt, 0, threadBytes);
            at = threadsAt + static_cast<std::uint32_t>(threadBytes);
        }
        std::memset(out + at, 0, procstat::kEndRecordSize);
        Put32(out + at + procstat::kOffType, procstat::kTypeEnd);
        Put32(out, at + static_cast<std::uint32_t>(procstat::kEndRecordSize));
        Put32(out + procstat::kHeaderFirstProcess, procstat::kHeaderSize);
        return NO_ERROR;
    }

    APIRET16 Priority(PID pid, USHORT* priority) {
        std::lock_guard lock(mu_);
        const Known* k = Find(pid);
        if (k == nullptr || k->unlisted) return ERROR_INVALID_PROCID;
        *priority = k->priority;
        return NO_ERROR;
    }

    APIRET ModuleName(HMODULE hmod, ULONG cb, PSZ out) {
        if (out == nullptr || cb == 0) return ERROR_INVALID_PARAMETER;
        std::lock_guard lock(mu_);
        const std::string* path = hmod <= 0xFFFF ? modules_.Find(static_cast<std::uint16_t>(hmod)) : nullptr;
        if (path == nullptr) {
            out[0] = '\0';
            return ERROR_INVALID_HANDLE;
        }
        std::size_t n = Utf8Prefix(path->data(), path->size(), cb - 1);
        std::memcpy(out, path->data(), n);
        out[n] = '\0';
        return NO_ERROR;
    }

    // SIGTERM to the process that the last snapshot listed under the id.
    APIRET Kill(PID pid) {
        std::uint64_t startTime = 0;
        {
            std::lock_guard lock(mu_);
            const Known* k = Find(pid);
            if (k == nullptr || k->unlisted) return ERROR_INVALID_PROCID;
            startTime = k->startTime;
        }
        return KillStarted(pid, startTime);
    }

    // SIGTERM to the process that holds the id and started at startTime, and
    // to no other. A listed process is signalled through the handle taken
    // when it was first seen: once that process has ended the signal fails
    // (ESRCH), whoever holds the id now.
    APIRET KillStarted(PID pid, std::uint64_t startTime) {
        std::lock_guard lock(mu_);
        if (const Known* k = Find(pid); k != nullptr && k->startTime == startTime) {
            // The listed process of that start ended and a new one took the
            // id within the same tick: not the one asked for.
            if (k->unlisted) return ERROR_INVALID_PROCID;
            if (k->handle >= 0) return handles_->Signal(k->handle, SIGTERM) == 0 ? NO_ERROR : KillErrorOf(errno);
        }
        return KillByStartTimeLocked(pid, startTime);
    }

private:
    using Clock = std::chrono::steady_clock;

    ProcessTable() : source_(std::make_unique<ProcfsSource>()), handles_(MakePidfdHandles()) {
        HandleBudget();  // raises the soft limit of open files, once
    }

    // A process without a handle (none to spare, or not listed): a handle
    // taken now pins whatever process holds the id, and its start time must
    // be the given one before the signal goes out. Without handles at all
    // the check and the signal are two steps; the id could only be reused
    // in between if the process ended and pid_max ids were handed out
    // within that moment.
    APIRET KillByStartTimeLocked(PID pid, std::uint64_t startTime) {
        int handle = handles_->Open(pid);
        if (handle < 0 && !NoHandleSupport(errno)) return KillErrorOf(errno);
        std::uint64_t now = 0;
        if (!source_->StartTime(pid, &now) || now != startTime) {
            handles_->Close(handle);
            return ERROR_INVALID_PROCID;
        }
        int rc = handle >= 0 ? handles_->Signal(handle, SIGTERM) : handles_->SignalId(pid, SIGTERM);
        int err = errno;
        handles_->Close(handle);
        return rc == 0 ? NO_ERROR : KillErrorOf(err);
    }

    void ForgetKnownLocked() {
        for (const Known& k : known_) CloseHandle(k.handle);
        known_.clear();
        modules_.Clear();
    }

    void CloseHandle(int handle) {
        if (handle < 0) return;
        handles_->Close(handle);
        --openHandles_;
    }

    // The end of a listed process: its module and its handle go.
    void Drop(const Known& k) {
        modules_.Release(k.module);
        CloseHandle(k.handle);
    }

    int OpenHandle(std::uint32_t pid) {
        if (!pinOnSighting_ || openHandles_ >= HandleBudget()) return -1;
        int handle = handles_->Open(pid);
        if (handle >= 0) ++openHandles_;
        return handle;
    }

    // One pass over procfs; known_ becomes the new listing.
    bool ReadLocked() {
        const auto start = Clock::now();
        next_.clear();
        // Room for a few new processes, so that the table does not double.
        next_.reserve(known_.size() + known_.size() / 8 + 64);
        cursor_ = 0;
        // Which pinned processes have ended: asked before the stat files are
        // read, so that a process listed after its handle reported the end
        // is a zombie or a new process under the same id.
        ended_.clear();
        if (openHandles_ > 0) handles_->Ended(&ended_);
        std::sort(ended_.begin(), ended_.end());
        bool listed = source_->ForEachProcess([this](const ProcessStat& stat) { Take(stat); });
        for (; cursor_ < known_.size(); ++cursor_) Drop(known_[cursor_]);
        known_.swap(next_);
        // The old table goes: between refreshes one table is held, not two.
        std::vector<Known>().swap(next_);
        ReturnMemoryAfterDrop(known_.size());
        readCost_ = Clock::now() - start;
        return listed;
    }

    // Once the listing has shrunk by an eighth since its peak (a burst of
    // processes has ended), the heap's free pages go back to the system at
    // the next call, when the refresh that got this listing has freed the
    // records of the processes that ended: the allocator keeps a freed page
    // resident otherwise.
    void ReturnMemoryAfterDrop(std::size_t listed) {
        peakListed_ = std::max(peakListed_, listed);
        if (peakListed_ - listed < kTrimAfterDrop || listed * 8 > peakListed_ * 7) return;
        peakListed_ = listed;
        trimDue_ = true;
    }

    void ReadAheadLocked() {
        const auto start = Clock::now();
        aheadReady_ = ReadLocked();
        aheadAt_ = start;
    }

    // ---- reading ahead ------------------------------------------------------------
    // Reading procfs is most of a refresh's cost, and the refresh comes on
    // the program's timer. Once two calls came a steady interval apart, a
    // reader thread makes the next listing just before the next call is
    // due, so that the calling thread (the one that draws and answers the
    // user) only copies it out. A listing read ahead is handed out once and
    // only while fresh; a call at any other time reads procfs itself.
    void ForgetCallsLocked() {
        lastCall_ = {};
        interval_ = {};
        aheadReady_ = false;
        dueAt_.reset();
    }

    void NoteCallLocked(Clock::time_point now) {
        const auto gap = now - lastCall_;
        lastCall_ = now;
        interval_ = (gap >= kMinInterval && gap <= kMaxInterval) ? gap : Clock::duration{};
        if (!readAhead_ || interval_ == Clock::duration{}) return;
        const auto lead = 2 * readCost_ + kLeadSlack;
        const auto due = now + interval_ - lead;
        if (due <= now + kLeadSlack) return;
        dueAt_ = due;
        aheadFreshFor_ = lead + kLeadSlack;
        if (!reader_.joinable()) reader_ = std::thread([this] { ReaderLoop(); });
        wake_.notify_all();
    }

    void ReaderLoop() {
        std::unique_lock lock(mu_);
        while (!stop_) {
            if (!dueAt_) {
                wake_.wait(lock);
            } else if (Clock::now() < *dueAt_) {
                wake_.wait_until(lock, *dueAt_);
            } else {
                dueAt_.reset();
                ReadAheadLocked();
            }
        }
    }

    // Called for each process of a listing, in ascending id order.
    void Take(const ProcessStat& stat) {
        // Processes of the last snapshot with smaller ids have ended.
        while (cursor_ < known_.size() && known_[cursor_].pid < stat.pid) Drop(known_[cursor_++]);
        const Known* old = nullptr;
        if (cursor_ < known_.size() && known_[cursor_].pid == stat.pid) old = &known_[cursor_++];
        // The pinned process has ended, yet a live one is listed under its
        // id and start time: the id was reused within one clock tick.
        bool reused = old != nullptr && old->startTime == stat.startTime && old->handle >= 0 &&
                      std::binary_search(ended_.begin(), ended_.end(), old->handle) && stat.state != 'Z' &&
                      stat.state != 'X';

        Known& k = next_.emplace_back();
        k.pid = stat.pid;
        k.parentPid = stat.parentPid;
        k.startTime = stat.startTime;
        k.threads = static_cast<std::uint16_t>(std::min<std::uint32_t>(stat.threads, 0xFFFF));
        k.priority = PriorityWord(stat);
        k.commHash = CommHash(stat.comm);
        k.unlisted = false;

        const bool sameProcess = old != nullptr && old->startTime == k.startTime && !reused;
        // Same id, start time and command name: the same process running the
        // same program, whose module is known. A changed name means exec.
        if (sameProcess && old->commHash == k.commHash) {
            k.module = old->module;  // the references move on
            k.handle = old->handle;
            return;
        }
        k.module = ModuleOf(stat);
        if (sameProcess) {
            modules_.Release(old->module);
            k.handle = old->handle;
            return;
        }
        // A process seen for the first time: pinned now.
        if (old != nullptr) Drop(*old);
        k.handle = OpenHandle(k.pid);
        k.unlisted = reused;
    }

    std::uint16_t ModuleOf(const ProcessStat& stat) {
        // A kernel thread has no program file: its module is the kernel's
        // name for it in brackets, as ps shows it.
        if (stat.flags & kKernelThreadFlag) {
            if (stat.comm.empty()) return 0;
            std::string name;
            name.reserve(stat.comm.size() + 2);
            name.append(1, '[').append(stat.comm).append(1, ']');
            return modules_.Acquire(name);
        }
        char path[kMaxProgramPath + 1];  // one more: a path that fills it was cut
        int n = source_->ProgramPath(stat.pid, path, sizeof path);
        if (n > 0) return modules_.Acquire(std::string_view(path, static_cast<std::size_t>(n)));
        // Another user's process (or a zombie): the short command name.
        return stat.comm.empty() ? 0 : modules_.Acquire(stat.comm);
    }

    const Known* Find(PID pid) const {
        auto it = std::lower_bound(known_.begin(), known_.end(), pid, [](const Known& k, PID p) { return k.pid < p; });
        return it != known_.end() && it->pid == pid ? &*it : nullptr;
    }

    // A failed snapshot must not look like a list: the first-record offset
    // points outside any buffer.
    static void MarkIncomplete(unsigned char* out, ULONG cb) {
        if (cb < procstat::kHeaderSize) return;
        Put32(out, 0);
        Put32(out + procstat::kHeaderFirstProcess, 0xFFFFFFFFu);
    }

    std::mutex mu_;
    // The last call failed for want of room; a retry soon after reuses its listing.
    static constexpr std::chrono::milliseconds kRetryWindow{1000};
    bool overflowed_ = false;
    Clock::time_point overflowAt_{};

    // Reading ahead: only for a caller that comes on a timer (2 to 20 s).
    static constexpr std::chrono::milliseconds kMinInterval{1500};
    static constexpr std::chrono::seconds kMaxInterval{60};
    static constexpr std::chrono::milliseconds kLeadSlack{150};
    bool readAhead_ = true;
    Clock::duration readCost_{};
    Clock::time_point lastCall_{};
    Clock::duration interval_{};
    std::optional<Clock::time_point> dueAt_;
    bool aheadReady_ = false;
    Clock::time_point aheadAt_{};
    Clock::duration aheadFreshFor_{};
    bool stop_ = false;
    std::condition_variable wake_;
    std::thread reader_;
    std::unique_ptr<ProcessSource> source_;
    std::shared_ptr<ProcessHandles> handles_;
    bool pinOnSighting_ = true;    // a handle per process from its first sighting
    std::size_t openHandles_ = 0;  // held by known_ and next_
    std::vector<int> ended_;       // handles whose process has ended, sorted
    std::vector<Known> known_;     // the last snapshot, ascending ids
    std::vector<Known> next_;      // the one being read
    std::size_t cursor_ = 0;       // merge position in known_
    static constexpr std::size_t kTrimAfterDrop = 256;
    std::size_t peakListed_ = 0;  // since the heap was last trimmed
    bool trimDue_ = false;
    ModuleTable modules_;
};

}  // namespace
}  // namespace pm::sys

using pm::sys::ProcessTable;

APIRET16 DosQProcStatus(PVOID pBuf, ULONG cbBuf) { return ProcessTable::Instance().Snapshot(pBuf, cbBuf); }

APIRET16 DosGetPrty(USHORT usScope, PUSHORT pusPrty, PID pid) {
    if (pusPrty == nullptr || usScope != PRTYS_PROCESS) return ERROR_INVALID_PARAMETER;
    return ProcessTable::Instance().Priority(pid, pusPrty);
}

APIRET DosQueryModuleName(HMODULE hmod, ULONG cbName, PSZ pch) {
    return ProcessTable::Instance().ModuleName(hmod, cbName, pch);
}

APIRET DosKillProcess(ULONG action, PID pid) {
    pmtest::NoteCall("DosKillProcess pid=", pid);
    if (action != DKP_PROCESS) return ERROR_INVALID_PARAMETER;
    if (pmtest::ShouldFail(pmtest::Fault::KillProcess)) return ERROR_ACCESS_DENIED;
    return ProcessTable::Instance().Kill(pid);
}

APIRET DosKillProcessStarted(ULONG action, PID pid, ULONGLONG startTime) {
    pmtest::NoteCall("DosKillProcessStarted pid=", pid);
    if (action != DKP_PROCESS) return ERROR_INVALID_PARAMETER;
    if (pmtest::ShouldFail(pmtest::Fault::KillProcess)) return ERROR_ACCESS_DENIED;
    return ProcessTable::Instance().KillStarted(pid, startTime);
}

void pm::sys::UseProcRoot(const std::string& root) { ProcessTable::Instance().UseRoot(root); }

void pm::sys::UseProcessHandles(std::shared_ptr<ProcessHandles> handles) {
    ProcessTable::Instance().UseHandles(std::move(handles));
}

void pm::sys::SetProcReadAhead(bool on) { ProcessTable::Instance().SetReadAhead(on); }

void pm::sys::ReadProcessesAheadNow() { ProcessTable::Instance().ReadAheadNow(); }
