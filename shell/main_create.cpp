// Creation of the main client window: container, start-up thread, menus.
#include "shell/main_window_handlers.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"
#include "shell/start_failure.h"
#include "view/container_setup.h"

namespace {

// Turns the submenu of `item` into a conditional cascade whose default item
// is `defaultItem`; returns the submenu.
HWND MakeConditionalCascade(USHORT item, USHORT defaultItem) {
    MENUITEM mi{};
    WinSendMsg(hwndBackgroundMenu, MM_QUERYITEM, MPFROM2SHORT(item, TRUE), MPFROMP(&mi));
    HWND submenu = mi.hwndSubMenu;
    ULONG style = WinQueryWindowULong(submenu, QWL_STYLE);
    WinSetWindowULong(submenu, QWL_STYLE, style | MS_CONDITIONALCASCADE);
    WinSendMsg(submenu, MM_SETDEFAULTITEMID, MPFROMLONG(defaultItem), MPVOID);
    return submenu;
}

}  // namespace

MRESULT OnCreate(HWND hwnd) {
    hwndFrame = WinQueryWindow(hwnd, QW_PARENT);
    KeepFrame(hwndFrame);
    if (DefaultZeroDelay(Settings)) {
        KeepSettings(Settings);
    }
    hwndContainer =
        WinCreateWindow(hwnd, WC_CONTAINER, "", WS_VISIBLE | CCS_AUTOPOSITION | CCS_VERIFYPOINTERS | CCS_READONLY, 10,
                        10, 100, 100, hwnd, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    TID setupThread = 0;
    if (DosCreateThread(&setupThread, ContainerSetupThread, hwnd, CREATE_READY, 4096) != NO_ERROR) {
        // Without it the window would never be shown nor refreshed.
        NoteStartFailure(kNoSetupThreadText);
        return MRFROMLONG(TRUE);  // refuses the window's creation
    }
    hwndBackgroundMenu = WinLoadMenu(hwnd, 0, IDM_BACKGROUND);
    hwndRecordMenu = WinLoadMenu(hwnd, 0, IDM_RECORD);

    HWND sortMenu = MakeConditionalCascade(IDM_SORT, IDM_SORT_NAME);
    WinSendMsg(sortMenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_SORT_NAME, FALSE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
    MakeConditionalCascade(IDM_INFORMATION, IDM_HELP);
    return 0;
}
