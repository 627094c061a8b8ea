// Cost of one complete refresh in process-list mode (snapshot, walk,
// merges, sweep) per process: over fake procfs trees of 100, 1000 and 5000
// processes, and over the live system, where the same run also times
// `ps -e -o pid,ppid,nlwp,pri,comm` for comparison.
//
//   ninja -C build refresh_bench && build/bench/refresh_bench
//
// "per_process" is CPU time per listed process; "rss_kib" the resident
// memory after the runs; "snapshot_kib" the buffer a snapshot needed.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/heap_policy.h"
#include "platform/sys/process_services.h"
#include "pm/pm.h"
#include "pm/procstat.h"
#include "tasklist/process_walk.h"
#include "shell/shared/globals.h"
#include "tasklist/task_list.h"
#include "tasklist/task_record.h"
#include "bench/bench_support.h"
#include "bench/resident_memory.h"

namespace {

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

// The program's container on an object window, as the main window makes it.
void SetUpProgram() {
    static bool done = false;
    if (done) return;
    done = true;
    pm::sys::KeepLargeBlocksOutOfHeap();  // as the program does
    habMain = WinInitialize(0);
    WinCreateMsgQueue(habMain, 0);
    WinRegisterClass(habMain, "BenchOwner", OwnerProc, 0, 0);
    hwndClient = WinCreateWindow(HWND_OBJECT, "BenchOwner", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    hwndContainer =
        WinCreateWindow(hwndClient, WC_CONTAINER, "", WS_VISIBLE | CCS_AUTOPOSITION | CCS_VERIFYPOINTERS | CCS_READONLY,
                        0, 0, 400, 300, hwndClient, HWND_TOP, 2, nullptr, nullptr);
}

using bench::Sleepers;

FakeProcfs& Tree(int n) { return bench::DesktopTree(n); }

using bench::RssKib;

ULONG RecordCount() {
    ULONG n = 0;
    for (TaskRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) ++n;
    return n;
}

void Report(benchmark::State& state, ULONG processes) {
    bench::CountPerProcess(state, static_cast<double>(processes));
    state.counters["rss_kib"] = static_cast<double>(RssKib());
}

void BM_RefreshFakeTree(benchmark::State& state) {
    SetUpProgram();
    pm::sys::UseProcRoot(Tree(static_cast<int>(state.range(0))).root());
    RemoveAllTaskRecords();
    RefreshTaskList();  // the first refresh reads every program file
    for (auto _ : state) {
        RefreshTaskList();
    }
    Report(state, RecordCount());
    RemoveAllTaskRecords();
    pm::sys::UseProcRoot("/proc");
}
BENCHMARK(BM_RefreshFakeTree)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The program's own work in a steady refresh, without the procfs reads:
// the walk, one merge per process (every one known) and the sweep, over
// one snapshot of a fake tree taken beforehand.
void BM_MergeSteady(benchmark::State& state) {
    SetUpProgram();
    pm::sys::UseProcRoot(Tree(static_cast<int>(state.range(0))).root());
    RemoveAllTaskRecords();
    RefreshTaskList();
    ULONG size = procstat::kInitialBufferSize;
    BYTE* snapshot = TakeProcessSnapshot(size);
    for (auto _ : state) {
        ClearSeenMarks();
        WalkProcessTree(snapshot, size);
        SweepUnseenRecords();
    }
    std::free(snapshot);
    Report(state, RecordCount());
    RemoveAllTaskRecords();
    pm::sys::UseProcRoot("/proc");
}
BENCHMARK(BM_MergeSteady)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RefreshLive(benchmark::State& state) {
    SetUpProgram();
    Sleepers sleepers(static_cast<int>(state.range(0)));
    pm::sys::UseProcRoot("/proc");
    RemoveAllTaskRecords();
    RefreshTaskList();
    for (auto _ : state) {
        RefreshTaskList();
    }
    Report(state, RecordCount());
    RemoveAllTaskRecords();
}
BENCHMARK(BM_RefreshLive)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

// A burst: range(1) processes start beside range(0) known ones; one
// refresh lists them (records allocated, filled and appended, the index
// grows). "per_new_us" is that refresh's CPU time beyond a steady one, per
// new process; "rss_burst_kib" the resident memory while they are listed,
// "rss_after_kib" once they have ended, been swept and one more refresh
// has run.
void BM_RefreshLiveBurst(benchmark::State& state) {
    SetUpProgram();
    Sleepers held(static_cast<int>(state.range(0)));
    const int burst = static_cast<int>(state.range(1));
    pm::sys::UseProcRoot("/proc");
    RemoveAllTaskRecords();
    RefreshTaskList();
    double steady = 0, withBurst = 0;
    long rssBurst = 0, rssAfter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = bench::ThreadCpuSeconds();
        RefreshTaskList();
        steady += bench::ThreadCpuSeconds() - before;
        auto started = std::make_unique<Sleepers>(burst);
        state.ResumeTiming();
        const double at = bench::ThreadCpuSeconds();
        RefreshTaskList();
        withBurst += bench::ThreadCpuSeconds() - at;
        state.PauseTiming();
        rssBurst = RssKib();
        started.reset();
        RefreshTaskList();  // the burst's records are swept
        RefreshTaskList();  // and their memory given back
        rssAfter = RssKib();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["per_new_us"] = (withBurst - steady) / runs / burst * 1e6;
    state.counters["processes"] = static_cast<double>(RecordCount());
    state.counters["rss_burst_kib"] = static_cast<double>(rssBurst);
    state.counters["rss_after_kib"] = static_cast<double>(rssAfter);
    RemoveAllTaskRecords();
}
BENCHMARK(BM_RefreshLiveBurst)->Args({1000, 1000})->Args({5000, 1000})->Unit(benchmark::kMillisecond);

// Memory per listed process: the resident memory with a fake tree listed
// and refreshed, less the memory with nothing listed, per process. The
// record block itself (header and the program's own bytes) is part of it.
// Run it alone (--benchmark_filter=Memory): memory an earlier case left in
// the heap would be counted as the empty program's.
void BM_MemoryPerProcess(benchmark::State& state) {
    SetUpProgram();
    FakeProcfs& tree = Tree(static_cast<int>(state.range(0)));
    RemoveAllTaskRecords();
    pm::sys::UseProcRoot(tree.root());
    const long empty = RssKib();
    for (auto _ : state) {
        RefreshTaskList();
    }
    const ULONG listed = RecordCount();
    state.counters["processes"] = static_cast<double>(listed);
    state.counters["bytes_per_process"] =
        static_cast<double>(RssKib() - empty) * 1024.0 / static_cast<double>(std::max<ULONG>(listed, 1));
    state.counters["record_block_bytes"] = static_cast<double>(sizeof(RECORDCORE) + kTaskDataSize);
    RemoveAllTaskRecords();
    pm::sys::UseProcRoot("/proc");
}
BENCHMARK(BM_MemoryPerProcess)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same listing by ps, in the same run: the CPU time of the child.
void BM_PsLive(benchmark::State& state) {
    Sleepers sleepers(static_cast<int>(state.range(0)));
    ULONG processes = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        if (std::system("ps -e -o pid,ppid,nlwp,pri,comm > /dev/null") != 0) {
            state.SkipWithError("ps failed");
            break;
        }
        getrusage(RUSAGE_CHILDREN, &after);
        auto seconds = [](const rusage& r) {
            return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                   static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        };
        state.SetIterationTime(seconds(after) - seconds(before));
    }
    // The count ps saw: every process of the machine.
    SetUpProgram();
    RefreshTaskList();
    processes = RecordCount();
    RemoveAllTaskRecords();
    Report(state, processes);
}
BENCHMARK(BM_PsLive)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
