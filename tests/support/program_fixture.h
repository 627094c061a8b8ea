// A fixture that gives each test a fresh platform, the program's resources,
// a client window and the program's container, without any display.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pm/pm.h"
#include "pm/pmtest.h"
#include "tasklist/task_record.h"

// The container's last record with this pid, null for none.
TaskRecord* RecordWithPid(ULONG pid);
// WM_TIMER messages that reach the client window when the clock moves on.
int TicksAfter(ULONG ms);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the two popup menus as the main window does.
    void LoadMenus();

    std::vector<TaskRecord*> Records() const;
    std::vector<std::string> Names() const;
    std::vector<ULONG> Pids() const;
    // Inserts a record directly, bypassing the merges.
    TaskRecord* InsertRecord(const char* name, ULONG pid, HWND hwndTask = 0);

    HMQ hmq_ = 0;
};
