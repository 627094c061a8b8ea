// Window procedure of the main client window: a thin switch over handlers.
#include "shell/main_window.h"

#include "shell/main_window_handlers.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"
#include "tasklist/refresh_steps.h"
#include "tasklist/task_list.h"
#include "view/window_placement.h"

namespace {

// Receives the result of each timer tick and each UM_REFRESH_LISTED. The Information dialog is
// thus told once, when a refresh reports that it is done, and not after the steps between.
void AfterRefresh(bool done) {
    if (done) {
        PostToOpenDialog(InfoDialogOpen, hwndInfoDialog, UM_UPDATE_INFO);
    }
}

void OnShow(HWND hwnd, MPARAM mp1) {
    // The low word of mp1 is 1 when the window is being shown; hiding it starts no refresh.
    if (SHORT1FROMMP(mp1) == 1) {
        WinSetPointer(HWND_DESKTOP, hptrWait);
        StartRefreshInSteps(hwnd);
    }
}

void OnSize(MPARAM mp2) {
    // WM_SIZE packs the new width in the low word of mp2 and the new height in the high word.
    const auto cx = static_cast<SHORT>(SHORT1FROMMP(mp2));
    const auto cy = static_cast<SHORT>(SHORT2FROMMP(mp2));
    // Fills the whole client area, replacing the provisional 100 by 100 size at (10, 10) that
    // OnCreate gave the container.
    WinSetWindowPos(hwndContainer, HWND_TOP, 0, 0, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    KeepFramePlace();
}

void OnPaint(HWND hwnd) {
    // Begin and end are needed even for a plain erase: they validate the update region, and
    // without them WM_PAINT would keep coming.
    HPS hps = WinBeginPaint(hwnd, 0, nullptr);
    GpiErase(hps);
    WinEndPaint(hps);
}

void OnTimer(HWND hwnd, MPARAM mp1) {
    // The low word of mp1 is the timer's id. Only the step timer continues a refresh;
    // REFRESH_TIMER takes the other branch and begins one.
    if (SHORT1FROMMP(mp1) == REFRESH_STEP_TIMER) {
        AfterRefresh(ContinueRefreshInSteps());
    } else {
        AfterRefresh(StartRefreshInSteps(hwnd));
    }
}

void OnDestroy(HWND hwnd) {
    StopRefreshReader();
    WinDestroyHelpInstance(hwndHelpInstance);
    WinDestroyPointer(hptrRecordIcon);
    WinStopTimer(habMain, hwnd, REFRESH_TIMER);
}

// Runs for WM_SAVEAPPLICATION and from QuitApplication, so it has to tolerate being called twice
// in one shutdown.
void OnSaveApplication() {
    Settings.swp = KeepFramePlacement();
    // Comes before the removal, so that no refresh in steps carries on while its records are taken
    // away.
    CancelRefreshInSteps();
    RemoveAllTaskRecords();
}

// The user cannot size the window below what can still be read and used.
MRESULT OnQueryTrackInfo(MPARAM mp2) {
    auto* track = static_cast<TRACKINFO*>(mp2);
    if (track == nullptr) {
        return MRFROMLONG(FALSE);
    }
    track->ptlMinTrackSize = {kMinWindowWidth, kMinWindowHeight};
    return MRFROMLONG(TRUE);
}

}  // namespace

MRESULT MainControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        // A nonzero result, as OnCreate gives when its thread cannot be started, makes the
        // platform abandon the window.
        return OnCreate(hwnd);
    case WM_DESTROY:
        OnDestroy(hwnd);
        return 0;
    case WM_SHOW:
        OnShow(hwnd, mp1);
        return 0;
    case WM_SIZE:
        OnSize(mp2);
        return 0;
    case WM_MOVE:  // the frame moved (the class has CS_MOVENOTIFY)
        KeepFramePlace();
        return 0;
    case WM_COMMAND:
        OnCommand(hwnd, SHORT1FROMMP(mp1));
        return 0;
    case WM_HELP:
        WinPostMsg(hwndHelpInstance, HM_DISPLAY_HELP, MPFROMLONG(IDH_PANEL_MAIN), MPFROMLONG(HM_RESOURCEID));
        return 0;
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_TIMER:
        OnTimer(hwnd, mp1);
        return 0;
    case UM_REFRESH_LISTED:
        AfterRefresh(TakeRefreshListing(LONGFROMMP(mp1)));
        return 0;
    case WM_CLOSE:
        QuitApplication(hwnd);
        return 0;
    case WM_CONTROL:
        // The high word of mp1 is the notification code; the control's id in the low word is not
        // passed on.
        return OnControl(hwnd, SHORT2FROMMP(mp1), mp2);
    case WM_MENUEND:
        OnMenuEnd();
        return 0;
    case WM_SAVEAPPLICATION:
        OnSaveApplication();
        return 0;
    case UM_START_TIMER:
        StartRefreshTimer(hwnd);
        return 0;
    case WM_QUERYTRACKINFO:
        return OnQueryTrackInfo(mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void QuitApplication(HWND hwnd) {
    WinSetPointer(HWND_DESKTOP, hptrWait);
    // Saving and clearing are finished before any WM_QUIT is handled, because the posts below only
    // queue their messages.
    OnSaveApplication();
    PostToOpenDialog(AboutDialogOpen, hwndAboutDialog, WM_QUIT);
    PostToOpenDialog(InfoDialogOpen, hwndInfoDialog, WM_QUIT);
    WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
}

void PostToOpenDialog(ULONG open, HWND dialog, ULONG msg) {
    if (open == 1 && dialog != 0) {
        WinPostMsg(dialog, msg, MPVOID, MPVOID);
    }
}
