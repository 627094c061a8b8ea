// The display connection lost (the X server ended or was killed).
//
// Qt's X platform ends the process with exit(1) from inside its event
// processing as soon as it sees the connection broken; nothing of the
// program runs after that. So the driver looks at the connection after each
// wait, and an exit handler catches the exit that Qt makes first: either
// way the program's saver (pm/session.h) writes what it knows, a German
// message says what happened, and the process ends with status 1.
#pragma once

namespace pmqt {

// Watches the connection of the running QApplication (X11 only; nothing
// elsewhere). Call once the program is running: the exit handler is
// registered then, after everything the saver uses exists, so that it runs
// before their exit-time destructors.
void WatchForDisplayLoss();

// Stops watching (an orderly end: the driver is being removed).
void StopWatchingDisplay();

// After each wait of the loop: ends the program as above when the
// connection broke.
void EndIfDisplayLost();

}  // namespace pmqt
