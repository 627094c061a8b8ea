// Cost of the process snapshot (DosQProcStatus) per process: over fake
// procfs trees of 100, 1000 and 5000 processes, and over the live /proc
// with and without 1000 extra sleeping children.
//
//   ninja -C build snapshot_bench && build/bench/snapshot_bench
//
// "per_process" is CPU time per listed process. The Warm runs are the
// steady state of a refresh (every process known from the snapshot before,
// so one stat read each); the Cold runs start from nothing and also read
// every program file. The Pinned runs pin every process of a fake tree
// with a real pidfd (of the benchmark's own process, as the fake ids name
// none), as the live /proc is: a pidfd and an epoll registration per new
// process, one epoll_wait per snapshot.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/process_handles.h"
#include "platform/sys/process_services.h"
#include "pm/pm.h"
#include "pm/procstat.h"
#include "bench/bench_support.h"

namespace {

using bench::Sleepers;

FakeProcfs& Tree(int n) { return bench::DesktopTree(n); }

std::vector<unsigned char>& Buffer() {
    static std::vector<unsigned char> buffer(procstat::kMaxBufferSize / 4);
    return buffer;
}

std::size_t Count() {
    auto list = ParseSnapshot(Buffer().data(), Buffer().size());
    return list ? list->size() : 0;
}

// Real pidfds, all of this process: what pinning costs without the
// processes that a tree of that size would need.
class OwnPidfds final : public pm::sys::ProcessHandles {
public:
    int Open(std::uint32_t) override { return real_->Open(static_cast<std::uint32_t>(getpid())); }
    void Close(int handle) override { real_->Close(handle); }
    int Signal(int, int) override { return -1; }
    int SignalId(std::uint32_t, int) override { return -1; }
    void Ended(std::vector<int>* handles) override { real_->Ended(handles); }

private:
    std::shared_ptr<pm::sys::ProcessHandles> real_ = pm::sys::MakePidfdHandles();
};

void UseTree(const std::string& root, bool pinned) {
    pm::sys::UseProcRoot(root);
    if (pinned) pm::sys::UseProcessHandles(std::make_shared<OwnPidfds>());
}

void Snapshot(benchmark::State& state, const std::string& root, bool warm, bool pinned = false) {
    UseTree(root, pinned);
    std::vector<unsigned char>& buffer = Buffer();
    const auto cb = static_cast<ULONG>(buffer.size());
    DosQProcStatus(buffer.data(), cb);
    const std::size_t processes = Count();
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            UseTree(root, pinned);  // forget every process
            state.ResumeTiming();
        }
        APIRET16 rc = DosQProcStatus(buffer.data(), cb);
        benchmark::DoNotOptimize(rc);
    }
    bench::CountPerProcess(state, static_cast<double>(processes));
}

void BM_FakeWarm(benchmark::State& state) {
    Snapshot(state, Tree(static_cast<int>(state.range(0))).root(), true);
    pm::sys::UseProcRoot("");
}
BENCHMARK(BM_FakeWarm)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_FakeCold(benchmark::State& state) {
    Snapshot(state, Tree(static_cast<int>(state.range(0))).root(), false);
    pm::sys::UseProcRoot("");
}
BENCHMARK(BM_FakeCold)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_FakeWarmPinned(benchmark::State& state) {
    Snapshot(state, Tree(static_cast<int>(state.range(0))).root(), true, true);
    pm::sys::UseProcRoot("");
}
BENCHMARK(BM_FakeWarmPinned)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_FakeColdPinned(benchmark::State& state) {
    Snapshot(state, Tree(static_cast<int>(state.range(0))).root(), false, true);
    pm::sys::UseProcRoot("");
}
BENCHMARK(BM_FakeColdPinned)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_LiveWarm(benchmark::State& state) {
    Sleepers sleepers(static_cast<int>(state.range(0)));
    Snapshot(state, "", true);
}
BENCHMARK(BM_LiveWarm)->Arg(0)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_LiveCold(benchmark::State& state) {
    Sleepers sleepers(static_cast<int>(state.range(0)));
    Snapshot(state, "", false);
}
BENCHMARK(BM_LiveCold)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The kernel's own share of a live snapshot, for comparison with
// BM_LiveWarm in the same run: the bare directory pass over /proc and one
// open/read/close of every /proc/PID/stat, nothing parsed or kept beyond the
// ids. range(1): 0 the directory pass alone (readdir), 1 the same through
// getdents64 with a 256 KiB buffer, 2 readdir and the stat reads.
std::vector<std::uint32_t> FloorPids(int procFd, bool getdents) {
    std::vector<std::uint32_t> pids;
    int fd = openat(procFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return pids;
    auto take = [&pids](const char* name) {
        std::uint32_t pid = 0;
        const char* end = name + std::strlen(name);
        if (name[0] >= '1' && name[0] <= '9' && std::from_chars(name, end, pid).ptr == end) pids.push_back(pid);
    };
    if (getdents) {
        static std::vector<char> buf(256 * 1024);
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buf.data(), buf.size());
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buf.data() + at);
                take(entry->d_name);
                at += entry->d_reclen;
            }
        }
        close(fd);
        return pids;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return pids;
    }
    while (const dirent* entry = readdir(dir)) take(entry->d_name);
    closedir(dir);
    return pids;
}

void BM_LiveFloor(benchmark::State& state) {
    Sleepers held(static_cast<int>(state.range(0)));
    const int procFd = open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto mode = state.range(1);
    std::size_t processes = 0;
    char buf[4096];
    for (auto _ : state) {
        const std::vector<std::uint32_t> pids = FloorPids(procFd, mode == 1);
        processes = pids.size();
        if (mode != 2) continue;
        for (std::uint32_t pid : pids) {
            char path[32];
            char* end = std::to_chars(path, path + 11, pid).ptr;
            std::memcpy(end, "/stat", 6);
            const int fd = openat(procFd, path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            benchmark::DoNotOptimize(read(fd, buf, sizeof buf));
            close(fd);
        }
    }
    close(procFd);
    bench::CountPerProcess(state, static_cast<double>(processes));
}
BENCHMARK(BM_LiveFloor)
    ->ArgsProduct({{0, 1000, 5000}, {0, 1, 2}})
    ->ArgNames({"held", "pass"})
    ->Unit(benchmark::kMicrosecond);

// A burst: range(1) processes start beside range(0) known ones, and one
// snapshot lists them. "per_new" is the CPU time of that snapshot beyond a
// steady one, per new process: stat read, program file, handle and module.
void BM_LiveBurst(benchmark::State& state) {
    Sleepers held(static_cast<int>(state.range(0)));
    const int burst = static_cast<int>(state.range(1));
    pm::sys::UseProcRoot("");
    std::vector<unsigned char>& buffer = Buffer();
    const auto cb = static_cast<ULONG>(buffer.size());
    DosQProcStatus(buffer.data(), cb);
    double steady = 0, withBurst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = bench::ThreadCpuSeconds();
        DosQProcStatus(buffer.data(), cb);
        steady += bench::ThreadCpuSeconds() - before;
        auto started = std::make_unique<Sleepers>(burst);
        state.ResumeTiming();
        const double at = bench::ThreadCpuSeconds();
        APIRET16 rc = DosQProcStatus(buffer.data(), cb);
        withBurst += bench::ThreadCpuSeconds() - at;
        benchmark::DoNotOptimize(rc);
        state.PauseTiming();
        started.reset();
        DosQProcStatus(buffer.data(), cb);  // the burst's processes leave the list
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["per_new_us"] = (withBurst - steady) / runs / burst * 1e6;
    state.counters["processes"] = static_cast<double>(Count());
}
BENCHMARK(BM_LiveBurst)->Args({1000, 1000})->Args({5000, 1000})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
