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

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/process_services.h"
#include "pm/pm.h"
#include "shell/shared/globals.h"
#include "tasklist/task_list.h"
#include "bench/bench_support.h"

namespace {

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

// The program's container on an object window, as the main window makes it.
void SetUpProgram() {
    static bool done = false;
    if (done) return;
    done = true;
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

long RssKib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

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
