/*
 * Shows a modal warning box and keeps the refresh interval usable: clamping first replaces a zero
 * low word with the default, then applies the limits.
 */
#include "shell/globals.h"
#include "shell/settings.h"

ULONG ShowWarning(PCSZ text) {
    WinMessageBox(HWND_DESKTOP, hwndFrame, text, "Wichtig!", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    return 0;
}

bool DefaultZeroDelay(SettingsRecord& settings) {
    if (LOUSHORT(settings.ulDelay) != 0) {
        return false;
    }
    // The low word is zero here, so the OR sets it exactly: 0x00030000 becomes 0x00030005.
    settings.ulDelay = (settings.ulDelay & 0xFFFF0000u) | kDefaultDelay;
    return true;
}

void ClampStoredDelay(SettingsRecord& settings) {
    DefaultZeroDelay(settings);
    USHORT delay = LOUSHORT(settings.ulDelay);
    if (delay < kMinDelay) {
        delay = kMinDelay;
    } else if (delay > kMaxDelay) {
        delay = kMaxDelay;
    }
    settings.ulDelay = delay;
}
