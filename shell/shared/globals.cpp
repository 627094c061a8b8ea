/*
 * Holds the state shared by the windows, dialogs and refresh code, with the functions that clear
 * it and the one that starts the refresh timer. ResetProgramState must cover each variable defined
 * here, including those whose start value is not zero. Record references are cleared through
 * ForgetRecord, both there and when a single record goes.
 */
#include "shell/shared/globals.h"

#include <initializer_list>

#include "pm/procstat.h"
#include "shell/shared/kept_settings.h"

HAB habMain;
HPOINTER hptrWait;
HINI hiniProfile;
HWND hwndFrame;
HWND hwndClient;
HWND hwndHelpInstance;
SettingsRecord Settings;

HWND hwndContainer;
HWND hwndBackgroundMenu;
HWND hwndRecordMenu;

HPOINTER hptrRecordIcon;
ULONG ShownView;

ULONG InfoDialogOpen;
ULONG SettingsDialogOpen;
ULONG AboutDialogOpen;
HWND hwndInfoDialog;
HWND hwndAboutDialog;
InfoDialogFields InfoFields;

TaskRecord* CurrentRecord;
TaskRecord* MenuRecord;
TaskRecord* PopupRecord;
TaskRecord* DragRecord;
POINTL DragStart;
HSWITCH LastSwitchHandle;
ULONG BackgroundPopupOpen;
ULONG RecordPopupOpen;

ULONG RefreshRunning;
RecordIndex RefreshIndex;
ULONG SnapshotBufferSize = procstat::kInitialBufferSize;
ULONG SwitchListEntries;
PCSZ StartFailureNoted;

void ForgetRecord(const TaskRecord* record) {
    for (TaskRecord** ref : {&CurrentRecord, &MenuRecord, &PopupRecord, &DragRecord}) {
        // A reference left on a freed record would dangle; null is what the menu commands test for
        // before they use MenuRecord.
        if (record == nullptr || *ref == record) {
            *ref = nullptr;
        }
    }
}

void StartRefreshTimer(HWND hwnd) {
    // The delay is in seconds and the timer wants milliseconds: 5 gives 5000. Only the low 16 bits
    // count, so even 65535 * 1000 fits in a ULONG.
    WinStartTimer(habMain, hwnd, REFRESH_TIMER, ULONG{LOUSHORT(Settings.ulDelay)} * 1000);
}

void ResetProgramState() {
    habMain = 0;
    hptrWait = 0;
    hiniProfile = 0;
    hwndFrame = 0;
    hwndClient = 0;
    hwndHelpInstance = 0;
    Settings = SettingsRecord{};
    hwndContainer = 0;
    hwndBackgroundMenu = 0;
    hwndRecordMenu = 0;
    hptrRecordIcon = 0;
    ShownView = 0;
    InfoDialogOpen = SettingsDialogOpen = AboutDialogOpen = 0;
    hwndInfoDialog = hwndAboutDialog = 0;
    InfoFields = InfoDialogFields{};
    ForgetRecord(nullptr);
    DragStart = POINTL{};
    LastSwitchHandle = 0;
    BackgroundPopupOpen = RecordPopupOpen = 0;
    RefreshRunning = 0;
    RefreshIndex.End();
    // Goes back to the initial size, not to zero, to match the variable's definition.
    SnapshotBufferSize = procstat::kInitialBufferSize;
    SwitchListEntries = 0;
    StartFailureNoted = nullptr;
    ForgetKeptSettings();
}
