// What the benchmarks share: fake process trees, sleeping children that
// lengthen the live process list, and the per-process counter.
#pragma once

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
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
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

private:
    std::vector<pid_t> pids_;
};

// Time per listed process, from the measured time per iteration.
inline void CountPerProcess(benchmark::State& state, double processes) {
    state.counters["processes"] = processes;
    state.counters["per_process"] =
        benchmark::Counter(processes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace bench
