/*
 * Gives each test an object window as client with a container below it, and stores both in the
 * program's globals, where the program's own code finds them. Records, Names, Pids and
 * RecordWithPid read the container through FirstRecord and NextRecord; InsertRecord adds to it.
 * The reset runs before and after each test, so neither side inherits state. LoadMenus is left to
 * the tests that need it and has to follow SetUp, since the menus are loaded for the client
 * window.
 */
#include "support/program_fixture.h"

#include <cstring>

#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "support/program_reset.h"
#include "tasklist/task_list.h"
#include "view/views.h"

namespace {

MRESULT TestOwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

}  // namespace

void ProgramTest::SetUp() {
    ResetPlatformAndProgram();
    RegisterTaskwartResources();
    habMain = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(habMain, 0);
    WinRegisterClass(habMain, "TestOwner", TestOwnerProc, 0, 0);
    // Under HWND_OBJECT the window receives messages but is never shown.
    hwndClient = WinCreateWindow(HWND_OBJECT, "TestOwner", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    hwndContainer =
        WinCreateWindow(hwndClient, WC_CONTAINER, "", WS_VISIBLE | CCS_AUTOPOSITION | CCS_VERIFYPOINTERS | CCS_READONLY,
                        0, 0, 300, 200, hwndClient, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    // A fatal failure in SetUp makes gtest skip the test body; TearDown still runs.
    ASSERT_NE(hwndContainer, 0u);
}

void ProgramTest::TearDown() { ResetPlatformAndProgram(); }

void ProgramTest::LoadMenus() {
    hwndBackgroundMenu = WinLoadMenu(hwndClient, 0, IDM_BACKGROUND);
    hwndRecordMenu = WinLoadMenu(hwndClient, 0, IDM_RECORD);
    ASSERT_NE(hwndBackgroundMenu, 0u);
    ASSERT_NE(hwndRecordMenu, 0u);
}

// The pointers refer to the container's own records, so they are good only while it holds them.
// Names and Pids return copies.
std::vector<TaskRecord*> ProgramTest::Records() const {
    std::vector<TaskRecord*> out;
    for (TaskRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
        out.push_back(r);
    }
    return out;
}

std::vector<std::string> ProgramTest::Names() const {
    std::vector<std::string> out;
    for (TaskRecord* r : Records()) {
        out.emplace_back(r->szName);
    }
    return out;
}

std::vector<ULONG> ProgramTest::Pids() const {
    std::vector<ULONG> out;
    for (TaskRecord* r : Records()) {
        out.push_back(r->ulPid);
    }
    return out;
}

TaskRecord* RecordWithPid(ULONG pid) {
    TaskRecord* found = nullptr;
    for (TaskRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
        // No break here: with pids 7, 9, 7 the third record is the result for 7.
        if (r->ulPid == pid) found = r;
    }
    return found;
}

// Recording has to start before the clock moves, and the pump delivers the timer messages that
// came due. DefProc records are left out because TestOwnerProc passes each message on, which would
// count a tick twice.
int TicksAfter(ULONG ms) {
    pmtest::StartRecording();
    pmtest::AdvanceClock(ms);
    pmtest::PumpMessages();
    int ticks = 0;
    for (const auto& m : pmtest::StopRecording()) {
        ticks += (m.hwnd == hwndClient && m.msg == WM_TIMER && m.how != pmtest::Delivery::DefProc) ? 1 : 0;
    }
    return ticks;
}

TaskRecord* ProgramTest::InsertRecord(const char* name, ULONG pid, HWND hwndTask) {
    // The first parameter is the extra room behind the container's own record header, which holds
    // the TaskRecord fields; the second asks for one record.
    auto* record =
        static_cast<TaskRecord*>(WinSendMsg(hwndContainer, CM_ALLOCRECORD, MPFROMLONG(kTaskDataSize), MPFROMLONG(1)));
    std::strncpy(record->szName, name, sizeof record->szName - 1);
    std::strncpy(record->szModule, name, sizeof record->szModule - 1);
    // All three texts point into the record itself, so they live exactly as long as it does.
    record->core.pszText = record->core.pszName = record->core.pszIcon = record->szName;
    record->ulPid = pid;
    record->hwndTask = hwndTask;
    record->fSeen = 1;
    // The zeroed fields leave the record without a parent, hence at the top level; CMA_END puts it
    // behind the existing ones.
    RECORDINSERT ri{};
    ri.cb = sizeof ri;
    ri.pRecordOrder = CMA_AS_PTR(CMA_END);
    ri.zOrder = CMA_TOP;
    ri.cRecordsInsert = 1;
    WinSendMsg(hwndContainer, CM_INSERTRECORD, MPFROMP(record), MPFROMP(&ri));
    return record;
}
