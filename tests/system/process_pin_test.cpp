// Every listed process is pinned by a handle from its first sighting, and
// a signal goes through that handle alone: over a fake procfs tree with
// fake handles, so that an id can be handed out again within one clock
// tick (same id, same start time) at will.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sys/process_services.h"
#include "pm/pm.h"
#include "support/fake_process_handles.h"
#include "support/fake_procfs.h"

namespace {

// Ids far above any real process's, in case a signal went out by id.
constexpr std::uint32_t kPid = 4000001;
constexpr std::uint32_t kOther = 4000002;
const std::string kTerm = ":" + std::to_string(SIGTERM);

class ProcessPinTest : public testing::Test {
protected:
    void SetUp() override {
        pm::sys::UseProcRoot(proc_.root());
        pm::sys::UseProcessHandles(handles_);
    }
    void TearDown() override { pm::sys::UseProcRoot(""); }

    static FakeProcess Process(std::uint32_t pid, const char* comm, const char* exe) {
        FakeProcess p;
        p.pid = pid;
        p.comm = comm;
        p.exe = exe;
        p.startTime = 1000;
        return p;
    }

    std::vector<ListedProcess> Snapshot() {
        auto list = TakeSnapshot();
        EXPECT_TRUE(list.has_value()) << "malformed snapshot";
        return list.value_or(std::vector<ListedProcess>{});
    }

    FakeProcfs proc_;
    std::shared_ptr<FakeProcessHandles> handles_ = std::make_shared<FakeProcessHandles>();
};

TEST_F(ProcessPinTest, OneHandlePerNewProcessHeldWhileListed) {
    proc_.Add(Process(kPid, "alt", "/usr/bin/alt"));
    proc_.Add(Process(kOther, "sh", "/bin/sh"));
    Snapshot();
    EXPECT_EQ(handles_->Opened(), 2);
    Snapshot();
    Snapshot();
    EXPECT_EQ(handles_->Opened(), 2) << "a known process is not opened again";
    EXPECT_EQ(handles_->OpenNow(), 2);

    proc_.Remove(kOther);
    Snapshot();
    EXPECT_EQ(handles_->OpenNow(), 1) << "the handle goes with its process";

    FakeProcess execed = Process(kPid, "neu", "/usr/bin/neu");  // exec: the same process
    proc_.Add(execed);
    EXPECT_EQ(FindProcess(Snapshot(), kPid)->modulePath, "/usr/bin/neu");
    EXPECT_EQ(handles_->Opened(), 2) << "a process that execs keeps its handle";
}

TEST_F(ProcessPinTest, AProcessThatEndedIsNotSignalledWhoeverHoldsItsIdNow) {
    proc_.Add(Process(kPid, "alt", "/usr/bin/alt"));
    const ListedProcess listed = *FindProcess(Snapshot(), kPid);

    // The listed process ends and a new one takes its id within the same
    // clock tick: id and start time are the same as the listed ones.
    handles_->End(kPid);
    proc_.Add(Process(kPid, "neu", "/usr/bin/neu"));
    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, kPid, listed.startTime), ERROR_INVALID_PROCID);
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, kPid), ERROR_INVALID_PROCID);
    EXPECT_TRUE(handles_->Signals().empty());
}

TEST_F(ProcessPinTest, AnIdReusedWithinOneTickIsANewProcess) {
    proc_.Add(Process(kPid, "alt", "/usr/bin/alt"));
    Snapshot();
    handles_->End(kPid);
    proc_.Add(Process(kPid, "alt", "/usr/bin/alt-2"));  // even under the same name

    // Left out of one listing, so that the record of the ended process is
    // swept; then listed as the new process it is, with its own program.
    EXPECT_EQ(FindProcess(Snapshot(), kPid), nullptr);
    const std::vector<ListedProcess> list = Snapshot();
    const ListedProcess* fresh = FindProcess(list, kPid);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->modulePath, "/usr/bin/alt-2");
    EXPECT_EQ(handles_->OpenNow(), 1) << "the ended process's handle was closed";

    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, kPid, fresh->startTime), NO_ERROR);
    EXPECT_EQ(handles_->Signals(), std::vector<std::string>{"handle " + std::to_string(kPid) + kTerm});
}

TEST_F(ProcessPinTest, AZombieStaysTheSameProcess) {
    FakeProcess p = Process(kPid, "alt", "/usr/bin/alt");
    proc_.Add(p);
    Snapshot();
    handles_->End(kPid);
    p.state = 'Z';
    p.exe = "";  // a zombie's program file cannot be read
    proc_.Add(p);
    const std::vector<ListedProcess> list = Snapshot();
    const ListedProcess* zombie = FindProcess(list, kPid);
    ASSERT_NE(zombie, nullptr);
    EXPECT_EQ(zombie->modulePath, "/usr/bin/alt");
    EXPECT_EQ(handles_->Opened(), 1);
}

// Out of descriptors: the processes beyond the limit are listed without a
// handle, and a signal to one of them is checked by its start time.
TEST_F(ProcessPinTest, WithoutAHandleTheStartTimeIsChecked) {
    handles_->LimitOpenHandles(1);
    proc_.Add(Process(kPid, "alt", "/usr/bin/alt"));
    proc_.Add(Process(kOther, "sh", "/bin/sh"));
    std::vector<ListedProcess> list = Snapshot();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(handles_->OpenNow(), 1);

    FakeProcess other = Process(kOther, "sh", "/bin/sh");
    other.startTime = 2000;  // another process holds the id now
    proc_.Add(other);
    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, kOther, 1000), ERROR_INVALID_PROCID);
    other.startTime = 1000;
    proc_.Add(other);
    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, kOther, 1000), NO_ERROR);
    EXPECT_EQ(DosKillProcessStarted(DKP_PROCESS, kPid, 1000), NO_ERROR);
    EXPECT_EQ(handles_->Signals(), (std::vector<std::string>{"id " + std::to_string(kOther) + kTerm,
                                                             "handle " + std::to_string(kPid) + kTerm}));
}

}  // namespace
