// Program-wide state: everything the program keeps from one call to the
// next, in one place, so that one reset clears it. Everything lives on the
// main thread except where the start-up helper thread writes it before the
// main thread reads it. The kept settings (kept_settings.h) have a lock of
// their own, as any thread may write them at an end from outside.
#pragma once

#include "pm/pm.h"
#include "shell/shared/record_index.h"
#include "shell/shared/settings.h"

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

// Container set-up and views.
extern HPOINTER hptrRecordIcon;
// The view the container shows: kViewIcon/Text/Name/Detail, 0 until the
// first one is chosen. Whether it is flowed is Settings.fFlowed == 1.
extern ULONG ShownView;

// Dialogs.
extern ULONG InfoDialogOpen;
extern ULONG SettingsDialogOpen;
extern ULONG AboutDialogOpen;
extern HWND hwndInfoDialog;
extern HWND hwndAboutDialog;
// The Information dialog's five fields, fetched when it is initialised.
struct InfoDialogFields {
    HWND hwndName;
    HWND hwndModule;
    HWND hwndPid;
    HWND hwndPriority;
    HWND hwndThreads;
};
extern InfoDialogFields InfoFields;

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

// The refresh. A warning box inside a refresh runs a modal loop in which
// the timer still ticks: RefreshRunning (1 while a refresh runs) keeps a
// second one from starting inside it.
extern ULONG RefreshRunning;
// Records by key for the length of one refresh (inactive outside one).
extern RecordIndex RefreshIndex;
// Sizes that fitted last time: the process snapshot's buffer in bytes, and
// the entries of the window list.
extern ULONG SnapshotBufferSize;
extern ULONG SwitchListEntries;

// Why the main window's creation was refused (null: it was not); the first
// reason noted is the one told.
extern PCSZ StartFailureNoted;

// Private messages and the refresh timer.
inline constexpr ULONG UM_START_TIMER = 0x1001;
inline constexpr ULONG UM_UPDATE_INFO = 0x1002;
inline constexpr ULONG UM_REFRESH_LISTED = 0x1003;  // a refresh in steps has its listing
inline constexpr ULONG REFRESH_TIMER = 3000;
inline constexpr ULONG REFRESH_STEP_TIMER = 3001;  // the next step of a refresh in steps
// Starts the refresh timer of `hwnd` at the interval of Settings.
void StartRefreshTimer(HWND hwnd);

// Shows a modal warning box owned by the main frame; returns 0 once closed.
ULONG ShowWarning(PCSZ text);

// Puts all program-wide state back to its start values, the kept settings
// included (for tests).
void ResetProgramState();
