// What the benchmarks share: fake process trees, sleeping children that
// lengthen the live process list, and the per-process counter.
#pragma once

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The benchmarks link no test library; the fake tree is compiled in.
#include "tests/support/fake_procfs.cpp"

namespace bench {

// A tree that looks like a desktop system: a tenth kernel threads, the rest
// spread over 40 programs with one to eight threads, three children each.
inline FakeProcfs& DesktopTree(int n) {
    static std::map<int, std::unique_ptr<FakeProcfs>> trees;
    auto& tree = trees[n];
    if (tree) return *tree;
    tree = std::make_unique<FakeProcfs>();
    for (int i = 0; i < n; ++i) {
        FakeProcess p;
        p.pid = static_cast<std::uint32_t>(100 + i * 7);
        p.parentPid = i == 0 ? 0 : static_cast<std::uint32_t>(100 + (i / 3) * 7);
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

// Sleeping children that make the live process list longer. Each runs
// sleep(1), not a fork of the benchmark: a forked child would share the
// benchmark's memory, and every page the measured code writes would then
// cost a copy-on-write fault that grows with the children held.
class Sleepers {
public:
    explicit Sleepers(int n) {
        char sleep[] = "sleep";
        char forever[] = "infinity";
        char* argv[] = {sleep, forever, nullptr};
        char* envp[] = {nullptr};
        for (int i = 0; i < n; ++i) {
            pid_t pid = 0;
            if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, envp) == 0) pids_.push_back(pid);
        }
    }
    ~Sleepers() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

private:
    std::vector<pid_t> pids_;
};

// CPU time of the calling thread: what a measurement of one call counts
// without the children a benchmark starts or ends around it.
inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Time per listed process, from the measured time per iteration.
inline void CountPerProcess(benchmark::State& state, double processes) {
    state.counters["processes"] = processes;
    state.counters["per_process"] =
        benchmark::Counter(processes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace bench
