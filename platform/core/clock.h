// The core's millisecond clock. Tests can stop it and move it by hand so
// that timers fall due exactly when a test says.
#pragma once

#include "pm/pmbase.h"

namespace pm::internal {

// Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
ULONG ClockNowMs();
// True while the manual clock is on (then waiting never times out on its
// own: only AdvanceClock makes timers due).
bool ClockIsManual();
void ClockSetManual(bool on);
void ClockAdvance(ULONG ms);

}  // namespace pm::internal
