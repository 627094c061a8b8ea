// One reset puts back everything the program keeps between calls.
#include <gtest/gtest.h>

#include "pm/procstat.h"
#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"
#include "support/program_fixture.h"
#include "tasklist/task_list.h"
#include "view/views.h"

namespace {

using ProgramStateTest = ProgramTest;

// What a run leaves behind, from the program's own calls where a test can
// make them, and a refresh interrupted for the rest; after the reset, the
// state is that of a program that never ran.
TEST_F(ProgramStateTest, OneResetClearsWhatTheProgramKeptBetweenCalls) {
    LoadMenus();
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    CurrentRecord = MenuRecord = InsertRecord("sh", 7);
    SetView(kViewDetail);
    ToggleFlowedView();
    KeepStoredSettings(Settings);
    ClearSeenMarks();  // a refresh begun, its index active
    RefreshRunning = 1;
    SnapshotBufferSize *= 4;
    SwitchListEntries = 40;
    InfoDialogOpen = 1;
    InfoFields.hwndPid = hwndContainer;

    ResetProgramState();

    EXPECT_EQ(CurrentRecord, nullptr);
    EXPECT_EQ(MenuRecord, nullptr);
    EXPECT_EQ(CurrentView(), 0u);
    EXPECT_FALSE(FlowedOn());
    EXPECT_FALSE(SaveKeptSettings()) << "the kept settings were not forgotten";
    EXPECT_FALSE(RefreshIndex.Active());
    EXPECT_EQ(RefreshRunning, 0u);
    EXPECT_EQ(SnapshotBufferSize, procstat::kInitialBufferSize);
    EXPECT_EQ(SwitchListEntries, 0u);
    EXPECT_EQ(InfoDialogOpen, 0u);
    EXPECT_EQ(InfoFields.hwndPid, 0u);
    EXPECT_EQ(hwndContainer, 0u);
}

}  // namespace
