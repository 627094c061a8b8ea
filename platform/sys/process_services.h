// Hooks of the process services for tests and benchmarks.
#pragma once

#include <string>

namespace pm::sys {

// Makes the process services read another procfs tree (a fake one built by
// a test); an empty root goes back to /proc. What earlier snapshots knew is
// forgotten.
void UseProcRoot(const std::string& root);

// Reading ahead: with it, a caller that asks for snapshots on a steady timer
// gets a listing read by a thread of the services just before the call was
// due. On for /proc, off for a fake tree (UseProcRoot sets it).
void SetProcReadAhead(bool on);
// Reads the listing that the next snapshot call hands out, now.
void ReadProcessesAheadNow();

}  // namespace pm::sys
