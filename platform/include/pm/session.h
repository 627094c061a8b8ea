// Saving for an end that the program's own loop may never see: a signal
// while its window thread waits on a display that does not answer, a
// signal before its window exists, or the display connection lost.
#pragma once

namespace pm {

// The desktop session ends (the session manager says so, or the process
// is asked to end by a signal): the client of every top-level frame gets
// WM_SAVEAPPLICATION and then WM_QUIT, both posted to it, so each thread
// leaves its loop through its normal shutdown. Any thread may call it.
void EndSession();

// What the program's saver found.
enum class EndSave {
    NoSaver,  // no saver is set
    Nothing,  // the program has nothing to save yet
    Saved,    // written (or tried: a write that fails is reported by the saver)
};

// The program's saver: writes what the program knows to its profile, on
// any thread, without its windows' threads and without the display.
// Returns false when there is nothing to save yet. Null removes it.
using EndSaver = bool (*)();
void SetEndSaver(EndSaver saver);

// Runs the saver on the calling thread (never two at once).
EndSave SaveForEnd();

// Ends the process at once with `code` (_exit), but never in the middle of
// a save: a saver still running gets `waitMs` milliseconds to finish.
[[noreturn]] void ExitAfterSaving(int code, int waitMs = 2000);

}  // namespace pm
