// Commands of the two popup menus.
#include <cstdio>

#include "dialogs/dialogs.h"
#include "shell/main_window.h"
#include "shell/main_window_handlers.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "shell/shared/settings.h"
#include "tasklist/task_list.h"
#include "view/views.h"

namespace {

constexpr ULONG kQuestionStyle = MB_OKCANCEL | MB_ICONQUESTION | MB_MOVEABLE;

void ConfirmExit(HWND hwnd) {
    ULONG answer =
        WinMessageBox(HWND_DESKTOP, hwnd, "Möchten Sie Taskwart\nwirklich verlassen?", "Wichtig!", 0, kQuestionStyle);
    if (LOUSHORT(answer) == MBID_OK) {
        QuitApplication(hwnd);
    }
}

void SwitchToMenuRecord() {
    if (MenuRecord == nullptr) {
        return;  // its task left the list since the menu was opened
    }
    if (Settings.fSwitchList == 0) {
        WinSwitchToProgram(LastSwitchHandle);
    } else {
        WinSetWindowPos(MenuRecord->hwndTask, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    }
}

// Says why a process could not be ended; its record stays listed.
void ReportFailedKill(APIRET rc, PCSZ name) {
    PCSZ reason = rc == ERROR_ACCESS_DENIED ? "\nZugriff verweigert." : "";
    char text[340];
    std::snprintf(text, sizeof text, "Kann %s nicht abschießen!%s", name, reason);
    ShowWarning(text);
}

void EndMenuRecordTask(HWND hwnd) {
    if (MenuRecord == nullptr) {
        return;
    }
    char question[300];
    std::snprintf(question, sizeof question, "Möchten Sie %s \nwirklich abschießen?", MenuRecord->szName);
    ULONG answer = WinMessageBox(HWND_DESKTOP, hwnd, question, "Wichtig!", 0, kQuestionStyle);
    // The box's loop dispatches timer ticks: the record may be gone now.
    if (LOUSHORT(answer) != MBID_OK || MenuRecord == nullptr) {
        return;
    }
    if (Settings.fSwitchList == 0) {
        // Only the process the record stands for: its id may belong to a
        // new process by now.
        APIRET rc = DosKillProcessStarted(DKP_PROCESS, MenuRecord->ulPid, MenuRecord->ullStartTime);
        // A process that has ended by itself since the last refresh (its id
        // is gone or held by another process) is what the user asked for: its
        // record leaves the list as after a successful end.
        if (rc != NO_ERROR && rc != ERROR_INVALID_PROCID) {
            ReportFailedKill(rc, MenuRecord->szName);
            return;
        }
    } else {
        WinPostMsg(MenuRecord->hwndTask, WM_CLOSE, MPVOID, MPVOID);
    }
    RemoveTaskRecord(MenuRecord);
}

}  // namespace

void OnCommand(HWND hwnd, USHORT command) {
    switch (command) {
    case IDM_EXIT:
        ConfirmExit(hwnd);
        break;
    case IDM_REFRESH:
        WinSetPointer(HWND_DESKTOP, hptrWait);
        RefreshTaskList();
        break;
    case IDM_VIEW_ICON:
        SetView(kViewIcon);
        break;
    case IDM_VIEW_TEXT:
        SetView(kViewText);
        break;
    case IDM_VIEW_NAME:
        SetView(kViewName);
        break;
    case IDM_VIEW_DETAIL:
        SetView(kViewDetail);
        break;
    case IDM_VIEW_FLOWED:
        ToggleFlowedView();
        break;
    case IDM_SORT_NAME:
        SetSortOrder(kSortByName);
        break;
    case IDM_SORT_PID:
        SetSortOrder(kSortByPid);
        break;
    case IDM_SORT_PRIORITY:
        SetSortOrder(kSortByPriority);
        break;
    case IDM_ABOUT:
        if (!AboutDialogOpen) {
            hwndAboutDialog = WinLoadDlg(HWND_DESKTOP, hwnd, AboutBoxControl, 0, IDD_ABOUT, nullptr);
        }
        break;
    case IDM_SETTINGS:
        if (!SettingsDialogOpen) {
            WinLoadDlg(HWND_DESKTOP, hwnd, SettingsBoxControl, 0, IDD_SETTINGS, nullptr);
        }
        break;
    case IDM_TASK_INFO:
        // The dialog starts with MenuRecord.
        if (!InfoDialogOpen) {
            hwndInfoDialog = WinLoadDlg(HWND_DESKTOP, hwnd, InfoBoxControl, 0, IDD_INFO, nullptr);
        }
        break;
    case IDM_TASK_SWITCH:
        SwitchToMenuRecord();
        break;
    case IDM_TASK_KILL:
        EndMenuRecordTask(hwnd);
        break;
    default:
        break;
    }
}
