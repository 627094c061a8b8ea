// The Information dialog: the details of one task. It opens on the record
// of the record popup menu and then follows CurrentRecord at every
// UM_UPDATE_INFO (each refresh and each emphasis change).
#include <cstdio>
#include <initializer_list>

#include "dialogs/dialogs.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "tasklist/task_record.h"

namespace {

constexpr PCSZ kNotAvailable = "n/a";
constexpr USHORT kModuleTextLimit = 2048;  // szModule holds 2048 bytes and the end mark

bool ProcessListMode() { return Settings.fSwitchList == 0; }

void SetNumber(HWND field, ULONG value) {
    // Room for any 32-bit value with its sign: process ids have 7 digits.
    char text[12];
    std::snprintf(text, sizeof text, "%i", static_cast<LONG>(value));
    WinSetWindowText(field, text);
}

// The fields a window-list task has no values for.
void EnableProcessFields(BOOL enable) {
    WinEnableWindow(InfoFields.hwndPriority, enable);
    WinEnableWindow(InfoFields.hwndThreads, enable);
    WinEnableWindow(InfoFields.hwndModule, enable);
}

void FetchFields(HWND hwnd) {
    InfoFields.hwndName = WinWindowFromID(hwnd, IDC_INFO_NAME);
    InfoFields.hwndModule = WinWindowFromID(hwnd, IDC_INFO_MODULE);
    InfoFields.hwndPid = WinWindowFromID(hwnd, IDC_INFO_PID);
    InfoFields.hwndPriority = WinWindowFromID(hwnd, IDC_INFO_PRIORITY);
    InfoFields.hwndThreads = WinWindowFromID(hwnd, IDC_INFO_THREADS);
}

// The details of `record`; in window-list mode the module, priority and
// thread fields are left as they are.
void FillFields(const TaskRecord& record) {
    WinSetWindowText(InfoFields.hwndName, record.szName);
    if (ProcessListMode()) {
        WinSetWindowText(InfoFields.hwndModule, record.szModule);
    }
    SetNumber(InfoFields.hwndPid, record.ulPid);
    if (ProcessListMode()) {
        SetNumber(InfoFields.hwndPriority, record.ulPriority);
        SetNumber(InfoFields.hwndThreads, record.ulThreads);
    }
}

void OnInitDlg(HWND hwnd) {
    InfoDialogOpen = 1;
    FetchFields(hwnd);
    WinSendMsg(InfoFields.hwndModule, EM_SETTEXTLIMIT, MPFROMSHORT(kModuleTextLimit), MPVOID);
    // The record may have left the list while its menu was open: the
    // fields then keep the template's "n/a".
    if (const TaskRecord* record = MenuRecord) {
        FillFields(*record);
    }
    EnableProcessFields(ProcessListMode() ? TRUE : FALSE);
}

// No record to show (it was removed, or none was chosen yet): "n/a" rather
// than the details of a task that may be gone.
void ShowNoRecord() {
    for (HWND field : {InfoFields.hwndName, InfoFields.hwndModule, InfoFields.hwndPid, InfoFields.hwndPriority,
                       InfoFields.hwndThreads}) {
        WinSetWindowText(field, kNotAvailable);
    }
    EnableProcessFields(ProcessListMode() ? TRUE : FALSE);
}

void OnUpdateInfo() {
    const TaskRecord* record = CurrentRecord;
    if (record == nullptr) {
        ShowNoRecord();
        return;
    }
    if (!ProcessListMode()) {
        for (HWND field : {InfoFields.hwndPriority, InfoFields.hwndModule, InfoFields.hwndThreads}) {
            WinSetWindowText(field, kNotAvailable);
        }
    }
    EnableProcessFields(ProcessListMode() ? TRUE : FALSE);
    FillFields(*record);
}

void CloseInfo(HWND hwnd, ULONG result) {
    InfoDialogOpen = 0;
    WinDismissDlg(hwnd, result);
}

}  // namespace

MRESULT InfoBoxControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        OnInitDlg(hwnd);
        return 0;
    case UM_UPDATE_INFO:
        OnUpdateInfo();
        return 0;
    case WM_COMMAND:
        // Escape's cancel command is ignored like every other one.
        if (SHORT1FROMMP(mp1) == IDC_INFO_OK) {
            CloseInfo(hwnd, IDC_INFO_OK);
        }
        return 0;
    case WM_HELP:
        WinPostMsg(hwndHelpInstance, HM_DISPLAY_HELP, MPFROMSHORT(IDH_PANEL_INFO), MPVOID);
        return 0;
    case WM_CLOSE:
        CloseInfo(hwnd, 1001);
        return 0;
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
