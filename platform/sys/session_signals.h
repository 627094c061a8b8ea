// Ending the program from outside: the signals with which a desktop session,
// a terminal or `kill` ask a process to end.
#pragma once

namespace pm::sys {

// From now on SIGTERM, SIGINT and SIGHUP end the desktop session of this
// process (pm::EndSession): the windows save their state and the loops end
// through their normal shutdown. A second such signal ends the process at
// once, for a program that does not end. False when the watch could not be
// set up (the signals then keep their default action).
bool EndSessionOnSignals();

}  // namespace pm::sys
