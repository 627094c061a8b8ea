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
#include "shell/globals.h"
#include "tasklist/task_list.h"
// The benchmarks link no test library; the fake tree is compiled in.
#include "tests/support/fake_procfs.cpp"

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
    hwndContainer = WinCreateWindow(hwndClient, WC_CONTAINER, "",
                                    WS_VISIBLE | CCS_AUTOPOSITION | CCS_VERIFYPOINTERS | CCS_READONLY, 0, 0, 400,
                                    300, hwndClient, HWND_TOP, 2, nullptr, nullptr);
}

// A desktop-like tree: a tenth kernel threads, the rest 40 programs with one
// to eight threads, three children per process.
FakeProcfs& Tree(int n) {
    static std::map<int, std::unique_ptr<FakeProcfs>> trees;
    auto& tree = trees[n];
    if (tree) return *tree;
    tree = std::make_unique<FakeProcfs>();
    for (int i = 0; i < n; ++i) {
        FakeProcess p;
        p.pid = static_cast<std::uint32_t>(100 + i * 7);
        p.parentPid = i == 0 ? 0 : static_cast<std::uint32_t>(100 + (i / 3) * 7);
        p.startTime = 1000 + static_cast<std::uint64_t>(i);
        if (i % 10 == 0 && i > 0) {
            p.comm = "kworker/" + std::to_string(i) + ":0-events";
            p.flags = 0x00208040;
        } else {
            p.comm = "prog" + std::to_string(i % 40);
            p.exe = "/usr/lib/taskwart-bench/bin/" + p.comm;
            p.threads = 1 + static_cast<std::uint32_t>(i % 8);
        }
        tree->Add(p);
    }
    return *tree;
}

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
    state.counters["processes"] = processes;
    state.counters["per_process"] =
        benchmark::Counter(static_cast<double>(processes), benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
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

// Children that only sleep, so the live system has `n` more processes.
class Sleepers {
public:
    explicit Sleepers(int n) {
        for (int i = 0; i < n; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                pause();
                _exit(0);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Sleepers() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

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
