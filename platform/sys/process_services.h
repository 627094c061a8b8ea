// Hooks of the process services for tests and benchmarks.
#pragma once

#include <memory>
#include <string>

#include "process_handles.h"

namespace pm::sys {

// Makes the process services read another procfs tree (a fake one built by
// a test); an empty root goes back to /proc. What earlier snapshots knew is
// forgotten.
void UseProcRoot(const std::string& root);

// Makes the process services pin every process they list with handles of
// another kind (a test's, for a fake tree: a fake process cannot be
// pinned by a pidfd); null goes back to pidfds. What earlier snapshots
// knew is forgotten. UseProcRoot goes back to pidfds too, and for a fake
// tree pins nothing: a signal is then checked by start time alone.
void UseProcessHandles(std::shared_ptr<ProcessHandles> handles);

// Reading ahead: with it, a caller that asks for snapshots on a steady timer
// gets a listing read by a thread of the services just before the call was
// due. On for /proc, off for a fake tree (UseProcRoot sets it).
void SetProcReadAhead(bool on);
// Reads the listing that the next snapshot call hands out, now.
void ReadProcessesAheadNow();

}  // namespace pm::sys
