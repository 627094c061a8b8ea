#include "loop_monitor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <time.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <utility>

namespace pmqt {

namespace {

constexpr int kBeatMs = 10;

// The CPU time the calling thread has used, in milliseconds.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A heartbeat timer: a beat that comes late shows a turn that took long.
// The thread's own CPU time between two beats tells a long turn from a
// thread that only waited for a core on a loaded machine.
class LoopMonitor {
public:
    explicit LoopMonitor(std::string path) : path_(std::move(path)) {
        beat_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat_, &QTimer::timeout, [this] { Beat(); });
        beat_.start(kBeatMs);
        clock_.start();
        report_.start();
    }

private:
    void Beat() {
        const qint64 now = clock_.elapsed();
        const double cpu = ThreadCpuMs();
        // A beat due every kBeatMs: what it came late by is how long the
        // thread was busy elsewhere.
        longest_ = std::max(longest_, now - last_);
        longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
        if (report_.elapsed() >= 1000) {
            report_.restart();
            if (std::FILE* f = std::fopen(path_.c_str(), "a")) {
                std::fprintf(f, "%lld %lld %lld\n", static_cast<long long>(now), static_cast<long long>(longest_),
                             static_cast<long long>(longestCpu_));
                std::fclose(f);
            }
            longest_ = 0;
            longestCpu_ = 0;
        }
    }

    std::string path_;
    QTimer beat_;
    QElapsedTimer clock_;
    QElapsedTimer report_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    double lastCpu_ = ThreadCpuMs();
    double longestCpu_ = 0;
};

LoopMonitor* g_monitor = nullptr;

}  // namespace

void StartLoopMonitor(const char* reportPath) {
    if (!g_monitor && reportPath && *reportPath) {
        g_monitor = new LoopMonitor(reportPath);
    }
}

void StopLoopMonitor() {
    delete g_monitor;
    g_monitor = nullptr;
}

}  // namespace pmqt
