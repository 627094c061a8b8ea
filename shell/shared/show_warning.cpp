// The program's one warning box.
#include "shell/shared/globals.h"

ULONG ShowWarning(PCSZ text) {
    WinMessageBox(HWND_DESKTOP, hwndFrame, text, "Wichtig!", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    return 0;
}
