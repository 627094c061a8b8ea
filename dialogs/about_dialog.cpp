// The About dialog: static texts from its template and an OK button.
#include "dialogs/dialogs.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"

namespace {

void CloseAbout(HWND hwnd) {
    AboutDialogOpen = 0;
    WinDismissDlg(hwnd, IDC_ABOUT_OK);
}

}  // namespace

MRESULT AboutBoxControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        AboutDialogOpen = 1;
        return 0;
    case WM_COMMAND:
        // Escape's cancel command is ignored like every other one.
        if (SHORT1FROMMP(mp1) == IDC_ABOUT_OK) {
            CloseAbout(hwnd);
        }
        return 0;
    case WM_HELP:
        return 0;  // the About box has no help panel
    case WM_CLOSE:
        CloseAbout(hwnd);
        return 0;
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
