// Start-up, the message loop and shutdown.
#include "shell/startup.h"

#include "shell/globals.h"
#include "shell/kept_settings.h"
#include "shell/main_window.h"
#include "shell/resources/resource_ids.h"
#include "tasklist/refresh_steps.h"

namespace {

HELPINIT g_helpInit;

}  // namespace

void InitHelp() {
    g_helpInit = HELPINIT{};
    g_helpInit.cb = sizeof(HELPINIT);
    g_helpInit.ulReturnCode = 0;
    g_helpInit.pszTutorialName = nullptr;
    g_helpInit.phtHelpTable = PMHELPTABLE_FROM_ID(IDH_TABLE);
    g_helpInit.hmodHelpTableModule = 0;
    g_helpInit.hmodAccelActionBarModule = 0;
    g_helpInit.idAccelTable = 0;
    g_helpInit.idActionBar = 0;
    g_helpInit.pszHelpWindowTitle = const_cast<PSZ>("Taskwart Hilfe");
    g_helpInit.fShowPanelId = CMIC_HIDE_PANEL_ID;
    g_helpInit.pszHelpLibraryName = const_cast<PSZ>("WartD.HLP");

    hwndHelpInstance = WinCreateHelpInstance(habMain, &g_helpInit);
    if (hwndHelpInstance == NULLHANDLE) {
        ShowWarning("Fehler beim Erstellen\nder Hilfe!\nFehlt möglicherweise\nWARTD.HLP?");
    }
    if (!WinAssociateHelpInstance(hwndHelpInstance, hwndFrame)) {
        ShowWarning("Fehler beim Erstellen\nder Hilfe!");
    }
}

int TaskwartMain() {
    ForgetKeptSettings();  // nothing of an earlier run in this process
    // The listing is read beside the loop and merged a slice per turn: the
    // window comes before the first list is complete, and no refresh keeps
    // the user waiting for a whole turn.
    SetRefreshInSteps(true);
    habMain = WinInitialize(0);
    hptrWait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, TRUE);
    hiniProfile = PrfOpenProfile(habMain, kProfileName);
    PrfWriteProfileString(hiniProfile, kProfileApp, kKeyVersion, kVersionText);
    WinSetPointer(HWND_DESKTOP, hptrWait);
    HMQ hmq = WinCreateMsgQueue(habMain, 0);
    WinRegisterClass(habMain, kMainWindowClass, MainControl, CS_SIZEREDRAW | CS_MOVENOTIFY, 0);

    ULONG createFlags =
        FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &createFlags, kMainWindowClass, "Taskwart", 0, 0, ID_MAINWINDOW,
                                   &hwndClient);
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
