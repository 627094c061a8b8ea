/*
 * Defines the variables that the rest of the program shares, and the two functions that clear
 * them. Handles, flags and pointers carry no initializer because static storage starts them at
 * zero. ResetProgramState restores that state variable by variable, so a variable added here needs
 * its own line there.
 */
#include "shell/globals.h"
#include "shell/kept_settings.h"

#include <initializer_list>

#include "tasklist/task_record.h"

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
TID tidSetup;

HPOINTER hptrRecordIcon;
CNRINFO CnrInfo;

ULONG InfoDialogOpen;
ULONG SettingsDialogOpen;
ULONG AboutDialogOpen;
HWND hwndInfoDialog;
HWND hwndAboutDialog;

TaskRecord* CurrentRecord;
TaskRecord* MenuRecord;
TaskRecord* PopupRecord;
TaskRecord* DragRecord;
POINTL DragStart;
HSWITCH LastSwitchHandle;
ULONG BackgroundPopupOpen;
ULONG RecordPopupOpen;

void ForgetRecord(const TaskRecord* record) {
    for (TaskRecord** ref : {&CurrentRecord, &MenuRecord, &PopupRecord, &DragRecord}) {
        // If CurrentRecord and MenuRecord both point to the record, both become null and the other
        // two references keep their values.
        if (record == nullptr || *ref == record) {
            *ref = nullptr;
        }
    }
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
    tidSetup = 0;
    hptrRecordIcon = 0;
    CnrInfo = CNRINFO{};
    InfoDialogOpen = SettingsDialogOpen = AboutDialogOpen = 0;
    hwndInfoDialog = hwndAboutDialog = 0;
    // Null matches whatever the four references hold, so this clears them all.
    ForgetRecord(nullptr);
    DragStart = POINTL{};
    LastSwitchHandle = 0;
    BackgroundPopupOpen = RecordPopupOpen = 0;
    ForgetKeptSettings();
}
