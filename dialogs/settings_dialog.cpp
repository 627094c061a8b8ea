// The Settings dialog: the refresh interval and the list mode. A mode
// button takes effect at the click; the interval only on OK, which then
// rebuilds the whole list and restarts the timer. The list is hidden while
// the dialog is open.
#include "dialogs/dialogs.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"
#include "shell/shared/settings.h"
#include "tasklist/task_list.h"

namespace {

void OnInitDlg(HWND hwnd) {
    SettingsDialogOpen = 1;
    WinShowWindow(hwndContainer, FALSE);
    HWND spin = WinWindowFromID(hwnd, IDC_SET_DELAY);
    WinSendMsg(spin, SPBM_SETLIMITS, MPFROMLONG(kMaxDelay), MPFROMLONG(kMinDelay));
    if (DefaultZeroDelay(Settings)) {
        KeepSettings(Settings);
    }
    WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(LOUSHORT(Settings.ulDelay)), MPVOID);
    const USHORT mode = Settings.fSwitchList == 1 ? IDC_SET_SWITCHLIST : IDC_SET_PROCESSLIST;
    WinSendMsg(WinWindowFromID(hwnd, mode), BM_SETCHECK, MPFROMSHORT(1), MPVOID);
}

void OnControl(MPARAM mp1) {
    if (SHORT2FROMMP(mp1) != BN_CLICKED) {
        return;
    }
    if (SHORT1FROMMP(mp1) == IDC_SET_SWITCHLIST) {
        Settings.fSwitchList = 1;
    } else if (SHORT1FROMMP(mp1) == IDC_SET_PROCESSLIST) {
        Settings.fSwitchList = 0;
    }
    KeepSettings(Settings);
}

void OnOk(HWND hwnd) {
    SettingsDialogOpen = 0;
    WinSetPointer(HWND_DESKTOP, hptrWait);
    // The spin button keeps to 2..20: a typed number outside is brought to
    // the nearer limit, a text that is no number leaves the shown value.
    WinSendMsg(WinWindowFromID(hwnd, IDC_SET_DELAY), SPBM_QUERYVALUE, MPFROMP(&Settings.ulDelay),
               MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    KeepSettings(Settings);
    RemoveAllTaskRecords();
    RefreshTaskList();
    WinStopTimer(habMain, hwndClient, REFRESH_TIMER);
    StartRefreshTimer(hwndClient);
    WinShowWindow(hwndContainer, TRUE);
    WinDismissDlg(hwnd, 2001);
}

// Cancel and close: the interval is not read, the timer not touched; a
// mode clicked meanwhile stays in force.
void CloseSettings(HWND hwnd, ULONG result) {
    SettingsDialogOpen = 0;
    WinShowWindow(hwndContainer, TRUE);
    WinDismissDlg(hwnd, result);
}

}  // namespace

MRESULT SettingsBoxControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        OnInitDlg(hwnd);
        return 0;
    case WM_CONTROL:
        OnControl(mp1);
        return 0;
    case WM_COMMAND:
        // Escape's cancel command is ignored like every other one.
        if (SHORT1FROMMP(mp1) == IDC_SET_OK) {
            OnOk(hwnd);
        } else if (SHORT1FROMMP(mp1) == IDC_SET_CANCEL) {
            CloseSettings(hwnd, 2001);
        }
        return 0;
    case WM_HELP:
        WinPostMsg(hwndHelpInstance, HM_DISPLAY_HELP, MPFROMSHORT(IDH_PANEL_SETTINGS), MPVOID);
        return 0;
    case WM_CLOSE:
        CloseSettings(hwnd, 1001);
        return 0;
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
