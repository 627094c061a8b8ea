// Which display driver serves the calling thread.
#include "core/queue.h"
#include "core/window_table.h"

namespace pm {

void SetDisplayDriver(DisplayDriver* driver) {
    std::lock_guard lk(core::CoreMutex());
    core::ThreadDriver() = driver;
    if (auto q = core::CurrentQueueLocked()) q->driver = driver;
}

DisplayDriver* CurrentDisplayDriver() { return core::ThreadDriver(); }

}  // namespace pm
