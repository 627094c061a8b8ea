// Measures how long the GUI thread was unable to answer: the longest gap
// between the turns of its event processing. For benchmarks; started only
// when TASKWART_LOOP_REPORT names a file.
#pragma once

namespace pmqt {

// Appends a line "<ms since start> <longest turn of that second, ms> <most
// CPU time the thread used in one turn of that second, ms>" to the file
// once a second.
void StartLoopMonitor(const char* reportPath);
void StopLoopMonitor();

}  // namespace pmqt
