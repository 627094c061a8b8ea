// Cost of the process snapshot (DosQProcStatus) per process: over fake
// procfs trees of 100, 1000 and 5000 processes, and over the live /proc
// with and without 1000 extra sleeping children.
//
//   ninja -C build snapshot_bench && build/bench/snapshot_bench
//
// "per_process" is CPU time per listed process. The Warm runs are the
// steady state of a refresh (every process known from the snapshot before,
// so one stat read each); the Cold runs start from nothing and also read
// every program file.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/process_services.h"
#include "pm/pm.h"
#include "pm/procstat.h"
// The benchmarks link no test library; the fake tree is compiled in.
#include "tests/support/fake_procfs.cpp"

namespace {

// A tree that looks like a desktop system: a tenth kernel threads, the rest
// spread over 40 programs with one to eight threads.
FakeProcfs& Tree(int n) {
    static std::map<int, std::unique_ptr<FakeProcfs>> trees;
    auto& tree = trees[n];
    if (tree) return *tree;
    tree = std::make_unique<FakeProcfs>();
    for (int i = 0; i < n; ++i) {
        FakeProcess p;
        p.pid = static_cast<std::uint32_t>(100 + i * 7);
        p.parentPid = i == 0 ? 0 : 100 + (i / 3) * 7;
        p.startTime = 1000 + static_cast<std::uint64_t>(i);
        if (i % 10 == 0) {
            p.comm = "kworker/" + std::to_string(i) + ":0-events";
            p.flags = 0x00208040;
            p.parentPid = 2;
        } else {
            p.comm = "prog" + std::to_string(i % 40);
            p.exe = "/usr/lib/taskwart-bench/bin/" + p.comm;
            p.threads = 1 + static_cast<std::uint32_t>(i % 8);
            p.nice = i % 5 == 0 ? 10 : 0;
        }
        tree->Add(p);
    }
    return *tree;
}

std::vector<unsigned char>& Buffer() {
    static std::vector<unsigned char> buffer(procstat::kMaxBufferSize / 4);
    return buffer;
}

std::size_t Count() {
    auto list = ParseSnapshot(Buffer().data(), Buffer().size());
    return list ? list->size() : 0;
}

void Snapshot(benchmark::State& state, const std::string& root, bool warm) {
    pm::sys::UseProcRoot(root);
    std::vector<unsigned char>& buffer = Buffer();
    const auto cb = static_cast<ULONG>(buffer.size());
    DosQProcStatus(buffer.data(), cb);
    const std::size_t processes = Count();
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            pm::sys::UseProcRoot(root);  // forget every process
            state.ResumeTiming();
        }
        APIRET16 rc = DosQProcStatus(buffer.data(), cb);
        benchmark::DoNotOptimize(rc);
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(
        static_cast<double>(processes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FakeWarm(benchmark::State& state) {
    Snapshot(state, Tree(static_cast<int>(state.range(0))).root(), true);
    pm::sys::UseProcRoot("");
}
BENCHMARK(BM_FakeWarm)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_FakeCold(benchmark::State& state) {
    Snapshot(state, Tree(static_cast<int>(state.range(0))).root(), false);
    pm::sys::UseProcRoot("");
}
BENCHMARK(BM_FakeCold)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Sleeping children that make the live process list longer.
class Sleepers {
public:
    explicit Sleepers(int n) {
        for (int i = 0; i < n; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                for (;;) pause();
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

void BM_LiveWarm(benchmark::State& state) {
    Sleepers sleepers(static_cast<int>(state.range(0)));
    Snapshot(state, "", true);
}
BENCHMARK(BM_LiveWarm)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LiveCold(benchmark::State& state) {
    Sleepers sleepers(static_cast<int>(state.range(0)));
    Snapshot(state, "", false);
}
BENCHMARK(BM_LiveCold)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
