#include "shell/start_failure.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"

void NoteStartFailure(PCSZ text) {
    if (StartFailureNoted == nullptr) StartFailureNoted = text;
}

void ForgetStartFailure() { StartFailureNoted = nullptr; }

int EndFailedStart(PCSZ text, HMQ hmq) {
    const std::string reason = StartFailureNoted ? StartFailureNoted : text;
    StartFailureNoted = nullptr;
    // One line on standard error: the box's line breaks become spaces.
    std::string line = reason;
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "%s: %s Taskwart wird beendet.\n", program_invocation_short_name, line.c_str());
    // A box needs a queue to run on; the profile is opened before there is one.
    const HMQ own = hmq ? 0 : WinCreateMsgQueue(habMain, 0);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, reason.c_str(), "Fehler", 0, MB_OK | MB_ICONHAND | MB_MOVEABLE);
    StopKeepingSettings();
    if (hiniProfile) PrfCloseProfile(hiniProfile);
    hiniProfile = 0;
    if (own) WinDestroyMsgQueue(own);
    if (hmq) WinDestroyMsgQueue(hmq);
    WinTerminate(habMain);
    return 1;
}
