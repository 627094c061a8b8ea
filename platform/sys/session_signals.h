// Ending the program from outside: the signals with which a desktop session,
// a terminal or `kill` ask a process to end.
#pragma once

namespace pm::sys {

// From now on SIGTERM, SIGINT and SIGHUP end the desktop session of this
// process. At the first of them the program's saver (pm/session.h) writes
// what the program knows, before any window is told; with nothing to save
// yet the process ends at once with status 0. Then the windows save their
// state and the loops end through their normal shutdown (pm::EndSession,
// kept for the first frame when none exists yet); if that shutdown has not
// ended the process within kEndLimitMs, for a display that does not
// answer, it ends with status 0 all the same. A further signal within
// kGraceMs of the first (a double Ctrl+C) is taken as the same request; one
// after that ends the process at once by the signal's default action, for
// a program that does not end. False when the watch could not be set up
// (the signals then keep their default action).
bool EndSessionOnSignals();

inline constexpr int kGraceMs = 1000;
inline constexpr int kEndLimitMs = 3000;

}  // namespace pm::sys
