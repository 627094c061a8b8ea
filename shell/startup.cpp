// Start-up, the message loop and shutdown.
#include "shell/startup.h"

#include "shell/main_window.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"
#include "shell/start_failure.h"
#include "tasklist/refresh_steps.h"

void InitHelp() {
    // The help instance keeps its own copy of what it needs.
    HELPINIT helpInit{};
    helpInit.cb = sizeof(HELPINIT);
    helpInit.ulReturnCode = 0;
    helpInit.pszTutorialName = nullptr;
    helpInit.phtHelpTable = PMHELPTABLE_FROM_ID(IDH_TABLE);
    helpInit.hmodHelpTableModule = 0;
    helpInit.hmodAccelActionBarModule = 0;
    helpInit.idAccelTable = 0;
    helpInit.idActionBar = 0;
    helpInit.pszHelpWindowTitle = const_cast<PSZ>("Taskwart Hilfe");
    helpInit.fShowPanelId = CMIC_HIDE_PANEL_ID;
    helpInit.pszHelpLibraryName = const_cast<PSZ>("WartD.HLP");

    hwndHelpInstance = WinCreateHelpInstance(habMain, &helpInit);
    if (hwndHelpInstance == NULLHANDLE) {
        ShowWarning("Fehler beim Erstellen\nder Hilfe!\nFehlt möglicherweise\nWARTD.HLP?");
    }
    if (!WinAssociateHelpInstance(hwndHelpInstance, hwndFrame)) {
        ShowWarning("Fehler beim Erstellen\nder Hilfe!");
    }
}

int TaskwartMain() {
    ForgetKeptSettings();  // nothing of an earlier run in this process
    ForgetStartFailure();
    // The listing is read beside the loop and merged a slice per turn: the
    // window comes before the first list is complete, and no refresh keeps
    // the user waiting for a whole turn.
    SetRefreshInSteps(true);
    habMain = WinInitialize(0);
    hptrWait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, TRUE);
    hiniProfile = PrfOpenProfile(habMain, kProfileName);
    if (hiniProfile == NULLHANDLE) return EndFailedStart(kNoProfileText, 0);
    PrfWriteProfileString(hiniProfile, kProfileApp, kKeyVersion, kVersionText);
    WinSetPointer(HWND_DESKTOP, hptrWait);
    HMQ hmq = WinCreateMsgQueue(habMain, 0);
    WinRegisterClass(habMain, kMainWindowClass, MainControl, CS_SIZEREDRAW | CS_MOVENOTIFY, 0);

    ULONG createFlags =
        FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &createFlags, kMainWindowClass, "Taskwart", 0, 0, ID_MAINWINDOW,
                                   &hwndClient);
    if (hwndFrame == NULLHANDLE) return EndFailedStart(kNoWindowText, hmq);
    InitHelp();

    QMSG qmsg;
    while (WinGetMsg(habMain, &qmsg, 0, 0, 0)) {
        WinDispatchMsg(habMain, &qmsg);
    }

    // Written before any call that may reach the display; before the stored
    // record was read there is nothing to write.
    KeepSettings(Settings);
    SaveKeptSettings();
    StopKeepingSettings();  // the profile closes: a later end has nothing to save
    PrfCloseProfile(hiniProfile);
    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(habMain);
    SetRefreshInSteps(false);
    return 0;
}
