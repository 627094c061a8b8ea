// German texts for the system's error numbers, for what the program says
// on standard error: the C library speaks the user's locale, which need not
// be German (and its German catalogue need not be installed).
#pragma once

namespace pm::internal {

// The German text of an errno value; "Systemfehler N" for one not listed.
const char* GermanErrorText(int err);

}  // namespace pm::internal
