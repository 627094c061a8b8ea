// The process snapshot and DosKillProcess on the running system, with
// child processes that the test starts itself.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "pm/pm.h"
#include "pm/pmtest.h"
#include "platform/sys/process_handles.h"
#include "platform/sys/process_services.h"
#include "support/fake_procfs.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWatchdog = 10s;

std::string RealPath(const char* path) {
    char* resolved = realpath(path, nullptr);
    std::string out = resolved != nullptr ? resolved : "";
    free(resolved);
    return out;
}

// Children of the test, killed and reaped at the end whatever happened.
class Children {
public:
    ~Children() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    pid_t StartSleep() {
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        pids_.push_back(pid);
        return pid;
    }

    // A child that renames itself and runs three more threads.
    pid_t StartThreaded(const char* name) {
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, name);
            for (int i = 0; i < 3; ++i) {
                pthread_t t;
                pthread_create(
                    &t, nullptr,
                    [](void*) -> void* {
                        for (;;) pause();
                    },
                    nullptr);
            }
            for (;;) pause();
        }
        pids_.push_back(pid);
        return pid;
    }

    // Reaps a child; its exit status, or -1 when it did not end in time.
    int Reap(pid_t pid) {
        auto deadline = std::chrono::steady_clock::now() + kWatchdog;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(5ms);
        }
        std::erase(pids_, pid);
        return status;
    }

    bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

private:
    std::vector<pid_t> pids_;
};

// Snapshots until pred holds for one of them (children need a moment to
// exec or start their threads); fails after the watchdog.
std::vector<ListedProcess> SnapshotWhen(const std::function<bool(const std::vector<ListedProcess>&)>& pred) {
    auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    for (;;) {
        auto list = TakeSnapshot();
        if (!list) {
            ADD_FAILURE() << "malformed snapshot";
            return {};
        }
        if (pred(*list)) return *list;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the snapshot never showed the children as expected";
            return *list;
        }
        std::this_thread::sleep_for(10ms);
    }
}

TEST(ProcessLiveTest, ListsChildrenWithTheirProgramThreadsAndParent) {
    pm::sys::UseProcRoot("");
    Children children;
    const pid_t self = getpid();
    pid_t sleeper = children.StartSleep();
    pid_t threaded = children.StartThreaded("tw (kind) 2");
    const std::string sleepPath = RealPath("/bin/sleep");
    const std::string selfPath = RealPath("/proc/self/exe");

    auto list = SnapshotWhen([&](const std::vector<ListedProcess>& l) {
        const ListedProcess* s = FindProcess(l, sleeper);
        const ListedProcess* t = FindProcess(l, threaded);
        return s && t && s->modulePath == sleepPath && t->threads == 4;
    });
    const ListedProcess* me = FindProcess(list, self);
    const ListedProcess* s = FindProcess(list, sleeper);
    const ListedProcess* t = FindProcess(list, threaded);
    ASSERT_TRUE(me && s && t);
    EXPECT_EQ(s->parentPid, static_cast<std::uint32_t>(self));
    EXPECT_EQ(t->parentPid, static_cast<std::uint32_t>(self));
    EXPECT_EQ(t->modulePath, selfPath);
    EXPECT_EQ(s->threads, 1);
    EXPECT_EQ(s->priority, me->priority);  // nice is inherited
    EXPECT_LE(me->startTime, s->startTime);
    if (sleeper > self) {
        EXPECT_LT(me - list.data(), s - list.data()) << "records in id order";
    }

    USHORT prty = 0;
    EXPECT_EQ(DosGetPrty(PRTYS_PROCESS, &prty, threaded), NO_ERROR);
    EXPECT_EQ(prty, t->priority);
}

TEST(ProcessLiveTest, KillEndsTheListedProcessOnly) {
    pm::sys::UseProcRoot("");
    Children children;
    pid_t victim = children.StartSleep();
    pid_t bystander = children.StartSleep();
    SnapshotWhen(
        [&](const std::vector<ListedProcess>& l) { return FindProcess(l, victim) && FindProcess(l, bystander); });

    ASSERT_EQ(DosKillProcess(DKP_PROCESS, victim), NO_ERROR);
    int status = children.Reap(victim);
    ASSERT_NE(status, -1) << "the child did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(children.Running(bystander));

    auto list = TakeSnapshot();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(FindProcess(*list, victim), nullptr);
    EXPECT_NE(FindProcess(*list, bystander), nullptr);
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, victim), ERROR_INVALID_PROCID);
}

TEST(ProcessLiveTest, KillRefusesAProcessThatEndedSinceTheSnapshot) {
    pm::sys::UseProcRoot("");
    Children children;
    pid_t child = children.StartSleep();
    SnapshotWhen([&](const std::vector<ListedProcess>& l) { return FindProcess(l, child) != nullptr; });
    kill(child, SIGKILL);
    ASSERT_NE(children.Reap(child), -1);
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, child), ERROR_INVALID_PROCID);
}

// How many of this process's descriptors are pidfds of the process.
int PidfdsOf(pid_t pid) {
    int count = 0;
    const std::string wanted = "Pid:\t" + std::to_string(pid);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo", ec)) {
        std::ifstream info(entry.path());
        std::string line;
        while (std::getline(info, line)) {
            if (line == wanted) ++count;
        }
    }
    return count;
}

// A listed process is pinned by a pidfd from the snapshot that first lists
// it until the one that no longer does; a zombie stays the same process.
TEST(ProcessLiveTest, AListedProcessIsPinnedUntilItGoes) {
    pm::sys::UseProcRoot("");
    Children children;
    pid_t child = children.StartSleep();
    auto list = SnapshotWhen([&](const std::vector<ListedProcess>& l) {
        const ListedProcess* p = FindProcess(l, child);
        return p != nullptr && p->modulePath == RealPath("/bin/sleep");
    });
    const std::uint16_t module = FindProcess(list, child)->module;
    EXPECT_EQ(PidfdsOf(child), 1);

    kill(child, SIGKILL);  // a zombie until reaped
    auto zombie_now = [child] {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, comm, state;
        stat >> pid >> comm >> state;
        return state == "Z";
    };
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (!zombie_now() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(zombie_now()) << "the child did not end";
    list = TakeSnapshot().value_or(std::vector<ListedProcess>{});
    const ListedProcess* zombie = FindProcess(list, child);
    ASSERT_NE(zombie, nullptr) << "a zombie is still listed";
    EXPECT_EQ(zombie->module, module) << "and still the same process";
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, child), NO_ERROR) << "a zombie takes a signal, as kill(2) gives it";

    ASSERT_NE(children.Reap(child), -1);
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, child), ERROR_INVALID_PROCID) << "through the pidfd: ESRCH";
    SnapshotWhen([&](const std::vector<ListedProcess>& l) { return FindProcess(l, child) == nullptr; });
    EXPECT_EQ(PidfdsOf(child), 0);
}

// The pidfd handles report the end of their process, in one call for all.
TEST(ProcessLiveTest, PidfdHandlesReportTheEndOfTheirProcess) {
    Children children;
    pid_t ending = children.StartSleep();
    pid_t staying = children.StartSleep();
    auto handles = pm::sys::MakePidfdHandles();
    int endingHandle = handles->Open(static_cast<std::uint32_t>(ending));
    int stayingHandle = handles->Open(static_cast<std::uint32_t>(staying));
    ASSERT_GE(endingHandle, 0);
    ASSERT_GE(stayingHandle, 0);
    std::vector<int> ended;
    handles->Ended(&ended);
    EXPECT_TRUE(ended.empty());

    kill(ending, SIGKILL);
    auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (ended.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        handles->Ended(&ended);
    }
    EXPECT_EQ(ended, std::vector<int>{endingHandle});
    ASSERT_NE(children.Reap(ending), -1);
    errno = 0;
    EXPECT_EQ(handles->Signal(endingHandle, SIGTERM), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(handles->Signal(stayingHandle, 0), 0);
    handles->Close(endingHandle);
    handles->Close(stayingHandle);
}

// In a PID namespace of its own (pid 1 there, its /proc mounted anew):
// lists a child, ends it and has the next child take its id at once, until
// both started within the same clock tick. 0: the listed process was not
// signalled through its reused id, the new one was left out of one listing
// and then listed as itself; 3: no reuse within a tick came about; other
// values: which step failed.
int ReuseWithinATickInANamespace() {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return 4;
    pm::sys::UseProcRoot("");
    auto start = [](const char* program) {
        pid_t pid = fork();
        if (pid == 0) {
            execl(program, program, "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    auto startTime = [](pid_t pid) -> std::uint64_t {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i < 22 && fields >> field; ++i) {
        }
        std::uint64_t value = 0;
        fields >> value;
        return value;
    };
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const pid_t listed = start("/bin/sleep");
        auto list = TakeSnapshot();
        const ListedProcess* entry = list ? FindProcess(*list, static_cast<std::uint32_t>(listed)) : nullptr;
        if (entry == nullptr) return 5;
        const std::uint64_t started = entry->startTime;
        kill(listed, SIGKILL);
        waitpid(listed, nullptr, 0);
        std::ofstream("/proc/sys/kernel/ns_last_pid") << (listed - 1);
        const pid_t next = start("/bin/sleep");
        if (next != listed || startTime(next) != started) {
            kill(next, SIGKILL);
            waitpid(next, nullptr, 0);
            continue;
        }
        int rc = 0;
        if (DosKillProcessStarted(DKP_PROCESS, static_cast<PID>(listed), started) != ERROR_INVALID_PROCID) rc = 6;
        if (rc == 0 && waitpid(next, nullptr, WNOHANG) != 0) rc = 7;  // the new process was signalled
        list = TakeSnapshot();
        if (rc == 0 && (!list || FindProcess(*list, static_cast<std::uint32_t>(next)) != nullptr)) rc = 8;
        list = TakeSnapshot();
        if (rc == 0 && (!list || FindProcess(*list, static_cast<std::uint32_t>(next)) == nullptr)) rc = 9;
        kill(next, SIGKILL);
        waitpid(next, nullptr, 0);
        return rc;
    }
    return 3;
}

// The whole way on the real kernel: a process that takes a listed one's id
// within the same clock tick (ns_last_pid in a PID namespace makes it so).
TEST(ProcessLiveTest, AnIdReusedWithinOneTickIsNeitherSignalledNorListedAsTheOld) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a PID namespace of its own";
    pid_t outer = fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) _exit(4);
        pid_t init = fork();  // pid 1 of the new namespace
        if (init == 0) _exit(ReuseWithinATickInANamespace());
        int status = 0;
        if (init < 0 || waitpid(init, &status, 0) != init || !WIFEXITED(status)) _exit(10);
        _exit(WEXITSTATUS(status));
    }
    int status = 0;
    ASSERT_EQ(waitpid(outer, &status, 0), outer);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const int rc = WEXITSTATUS(status);
    if (rc == 4) GTEST_SKIP() << "no PID namespace with its own /proc here";
    if (rc == 3) GTEST_SKIP() << "no id came round within one clock tick in 2000 tries";
    EXPECT_NE(rc, 5) << "the first child was not listed";
    EXPECT_NE(rc, 6) << "ending the listed process did not give ERROR_INVALID_PROCID";
    EXPECT_NE(rc, 7) << "the process that took the id was signalled";
    EXPECT_NE(rc, 8) << "the process that took the id was listed at once, under the old record's key";
    EXPECT_NE(rc, 9) << "the process that took the id was not listed the time after";
    EXPECT_EQ(rc, 0);
}

// The id of a running child, listed with a start time that is not its own
// (a fake tree stands for the procfs that knew the earlier process): the
// id has been reused since the snapshot, and the child must live on.
TEST(ProcessLiveTest, KillRefusesAReusedId) {
    Children children;
    pid_t child = children.StartSleep();
    FakeProcfs proc;
    pm::sys::UseProcRoot(proc.root());
    FakeProcess listed;
    listed.pid = static_cast<std::uint32_t>(child);
    listed.startTime = 111;
    proc.Add(listed);
    ASSERT_TRUE(TakeSnapshot().has_value());

    listed.startTime = 222;  // another process holds the id now
    proc.Add(listed);
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, child), ERROR_INVALID_PROCID);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(children.Running(child));

    listed.startTime = 111;  // the listed process after all
    proc.Add(listed);
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, child), NO_ERROR);
    int status = children.Reap(child);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    pm::sys::UseProcRoot("");
}

// The start time names the process: another start time is another process
// (gone, or an earlier holder of the id), and another user's process is
// refused rather than reported as ended.
TEST(ProcessLiveTest, KillStartedSignalsOnlyTheProcessOfThatStart) {
    pm::sys::UseProcRoot("");
    Children children;
    pid_t child = children.StartSleep();
    const auto list =
        SnapshotWhen([&](const std::vector<ListedProcess>& l) { return FindProcess(l, child) != nullptr; });
    const ListedProcess* listed = FindProcess(list, child);
    ASSERT_NE(listed, nullptr);
    const ULONGLONG started = listed->startTime;

    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, child, started + 1), ERROR_INVALID_PROCID);
    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESSTREE, child, started), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(children.Running(child));

    if (geteuid() == 0) {
        // As another user (nobody), the same request is refused.
        pid_t other = fork();
        if (other == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(DosKillProcessStarted(DKP_PROCESS, child, started) == ERROR_ACCESS_DENIED ? 0 : 1);
        }
        ASSERT_GT(other, 0);
        int status = -1;
        ASSERT_EQ(waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(children.Running(child));
    }

    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, child, started), NO_ERROR);
    int status = children.Reap(child);
    ASSERT_NE(status, -1) << "the child did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, child, started), ERROR_INVALID_PROCID);
}

}  // namespace
