// A start that cannot go on ends the program with a word on why: never a
// program that runs on without its window or its refresh.
#pragma once

#include "pm/pm.h"

// The texts of the three failures.
inline constexpr PCSZ kNoProfileText = "Das Profil Wart.INI kann\nnicht geöffnet werden!";
inline constexpr PCSZ kNoWindowText = "Das Hauptfenster kann\nnicht erstellt werden!";
inline constexpr PCSZ kNoSetupThreadText = "Der Aufbau der Liste\nkann nicht starten!";

// Notes why the main window's creation is refused (inside its WM_CREATE);
// the first reason noted is the one told.
void NoteStartFailure(PCSZ text);

// Ends a failed start: the reason noted, else `text`, on standard error
// and in a box (shown where a display is attached), the queue `hmq` (0:
// none yet) and the profile closed. Returns the exit status, 1.
int EndFailedStart(PCSZ text, HMQ hmq);

// Forgets a noted reason (at the start of a run, and for tests).
void ForgetStartFailure();
