#include "shell/globals.h"
#include "shell/settings.h"

ULONG ShowWarning(PCSZ text) {
    WinMessageBox(HWND_DESKTOP, hwndFrame, text, "Wichtig!", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    return 0;
}

void ClampStoredDelay(SettingsRecord& settings) {
    USHORT delay = LOUSHORT(settings.ulDelay);
    if (delay == 0) {
        delay = kDefaultDelay;
    } else if (delay < kMinDelay) {
        delay = kMinDelay;
    } else if (delay > kMaxDelay) {
        delay = kMaxDelay;
    }
    settings.ulDelay = delay;
}
