// Hooks of the process services for tests and benchmarks.
#pragma once

#include <string>

namespace pm::sys {

// Makes the process services read another procfs tree (a fake one built by
// a test); an empty root goes back to /proc. What earlier snapshots knew is
// forgotten.
void UseProcRoot(const std::string& root);

}  // namespace pm::sys
