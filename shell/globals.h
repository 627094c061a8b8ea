// Program-wide state. Everything lives on the main thread except where the
// start-up helper thread writes it before the main thread reads it.
#pragma once

#include "pm/pm.h"
#include "shell/settings.h"

struct TaskRecord;

// Set up at start.
extern HAB habMain;
extern HPOINTER hptrWait;
extern HINI hiniProfile;
extern HWND hwndFrame;
extern HWND hwndClient;
extern HWND hwndHelpInstance;
extern SettingsRecord Settings;

// Main window.
extern HWND hwndContainer;
extern HWND hwndBackgroundMenu;  // menu 5
extern HWND hwndRecordMenu;      // menu 100
extern TID tidSetup;

// Container set-up and views.
extern HPOINTER hptrRecordIcon;
extern CNRINFO CnrInfo;

// Dialogs.
extern ULONG InfoDialogOpen;
extern ULONG SettingsDialogOpen;
extern ULONG AboutDialogOpen;
extern HWND hwndInfoDialog;
extern HWND hwndAboutDialog;

// Records the user acted on. They never own their record; whenever the
// program removes records it drops the references to them (ForgetRecord).
extern TaskRecord* CurrentRecord;
extern TaskRecord* MenuRecord;
extern TaskRecord* PopupRecord;
extern TaskRecord* DragRecord;
extern POINTL DragStart;  // desktop point where the drag of DragRecord began
extern HSWITCH LastSwitchHandle;
extern ULONG BackgroundPopupOpen;
extern ULONG RecordPopupOpen;

// Drops every reference to a record about to be freed (null: to all records).
void ForgetRecord(const TaskRecord* record);

// Private messages and the refresh timer.
inline constexpr ULONG UM_START_TIMER = 0x1001;
inline constexpr ULONG UM_UPDATE_INFO = 0x1002;
inline constexpr ULONG UM_REFRESH_LISTED = 0x1003;  // a refresh in steps has its listing
inline constexpr ULONG REFRESH_TIMER = 3000;
inline constexpr ULONG REFRESH_STEP_TIMER = 3001;  // the next step of a refresh in steps
// Starts the refresh timer of `hwnd` at the interval of Settings.
void StartRefreshTimer(HWND hwnd);

// Resets all program-wide state to its start values (for tests).
void ResetProgramState();
