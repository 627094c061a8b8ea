// The start-up thread: everything the first list needs, then the window.
#include "view/container_setup.h"

#include <algorithm>

#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"
#include "view/views.h"
#include "view/window_placement.h"

namespace {

constexpr LONG kDefaultX = 80;
constexpr LONG kDefaultY = 180;

void ReadStoredSettings() {
    ULONG size = sizeof Settings;
    PrfQueryProfileData(hiniProfile, kProfileApp, kKeySettings, &Settings, &size);
    ClampStoredDelay(Settings);
}

void SetContainerFont() {
    char font[] = "8.Helv";
    WinSetPresParam(hwndContainer, PP_FONTNAMESIZE, sizeof font, font);
}

void ApplyInitialAttributes() {
    CNRINFO info{};
    info.cb = sizeof(CNRINFO);
    info.flWindowAttr = CV_ICON | CA_ORDEREDTARGETEMPH | CA_DRAWICON;
    WinSendMsg(hwndContainer, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
}

void RestoreView() {
    SetView(Settings.ulView == 0 ? kViewIcon : Settings.ulView);
    if (Settings.fFlowed == 1) {
        SetFlowedView(true);
    }
}

void DefaultPlacement() {
    SWP& swp = Settings.swp;
    if (swp.x == 0) swp.x = kDefaultX;
    if (swp.y == 0) swp.y = kDefaultY;
    if (swp.cx == 0) swp.cx = kDefaultWindowWidth;
    if (swp.cy == 0) swp.cy = kDefaultWindowHeight;
    // A stored size too small to use is brought up to the smallest one.
    swp.cx = std::max(swp.cx, kMinWindowWidth);
    swp.cy = std::max(swp.cy, kMinWindowHeight);
}

}  // namespace

void SetUpContainer(HWND hwndClientArg) {
    hptrRecordIcon = WinLoadPointer(HWND_DESKTOP, 0, IDP_RECORD);
    ReadStoredSettings();
    SetContainerFont();
    ApplyInitialAttributes();
    if (!InsertDetailColumns()) {
        ShowWarning("Kann Spalten nicht einfügen!");
    }
    RestoreView();
    WinPostMsg(hwndClientArg, UM_START_TIMER, MPVOID, MPVOID);
    DefaultPlacement();
    // The place shown is the place stored: a window brought back onto a
    // screen is saved there, also when the program ends without a close.
    RECTL areas[16];
    const ULONG screens = WinQueryWorkAreas(HWND_DESKTOP, areas, 16);
    FitOntoScreen(Settings.swp, areas, std::min<ULONG>(screens, 16));
    KeepStoredSettings(Settings);
    WinSetWindowPos(hwndFrame, 0, Settings.swp.x, Settings.swp.y, Settings.swp.cx, Settings.swp.cy,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW);
}

void ContainerSetupThread(ULONG hwndClientArg) {
    HMQ hmq = WinCreateMsgQueue(habMain, 0);
    SetUpContainer(hwndClientArg);
    WinDestroyMsgQueue(hmq);
    DosExit(EXIT_THREAD, 1);
}
