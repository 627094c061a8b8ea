// The refresh interval's defaults and limits.
#include "shell/shared/settings.h"

bool DefaultZeroDelay(SettingsRecord& settings) {
    if (LOUSHORT(settings.ulDelay) != 0) {
        return false;
    }
    settings.ulDelay = (settings.ulDelay & 0xFFFF0000u) | kDefaultDelay;
    return true;
}

void ClampStoredDelay(SettingsRecord& settings) {
    // Runs before the limits so that a stored 0 becomes 5; the minimum check alone would make it
    // 2.
    DefaultZeroDelay(settings);
    USHORT delay = LOUSHORT(settings.ulDelay);
    if (delay < kMinDelay) {
        delay = kMinDelay;
    } else if (delay > kMaxDelay) {
        delay = kMaxDelay;
    }
    // Assigning the widened USHORT clears the high word: 0x00010019 (low word 25) ends as 20.
    settings.ulDelay = delay;
}
