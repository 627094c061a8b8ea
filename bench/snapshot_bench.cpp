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
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
BENCHMARK(BM_LiveWarm)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LiveCold(benchmark::State& state) {
    Sleepers sleepers(static_cast<int>(state.range(0)));
    Snapshot(state, "", false);
}
BENCHMARK(BM_LiveCold)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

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
