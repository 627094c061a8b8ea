// The native top-level windows of this program, as the display driver
// reports them; the desktop's window list leaves them out. Any thread may
// ask, so they are kept under a lock of their own.
#include <algorithm>
#include <mutex>

#include "pm/driver.h"
#include "pm/services.h"

namespace pm {
namespace {

struct OwnWindows {
    std::mutex mu;
    std::vector<std::uint64_t> ids;  // ascending
};

OwnWindows& Own() {
    static OwnWindows own;
    return own;
}

}  // namespace

void AddOwnNativeWindow(std::uint64_t id) {
    OwnWindows& own = Own();
    std::lock_guard lock(own.mu);
    auto at = std::lower_bound(own.ids.begin(), own.ids.end(), id);
    if (at == own.ids.end() || *at != id) own.ids.insert(at, id);
}

void RemoveOwnNativeWindow(std::uint64_t id) {
    OwnWindows& own = Own();
    std::lock_guard lock(own.mu);
    auto at = std::lower_bound(own.ids.begin(), own.ids.end(), id);
    if (at != own.ids.end() && *at == id) own.ids.erase(at);
}

std::vector<std::uint64_t> OwnNativeWindows() {
    OwnWindows& own = Own();
    std::lock_guard lock(own.mu);
    return own.ids;
}

}  // namespace pm
