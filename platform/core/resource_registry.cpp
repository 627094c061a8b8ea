// The program's resources, registered once at start and read from any
// thread afterwards. Only module 0 (the program itself) exists.
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "pm/pmres.h"

namespace {

struct Resource {
    const void* data;
    std::size_t size;
};

std::shared_mutex& Lock() {
    static std::shared_mutex lock;
    return lock;
}

std::map<std::pair<ULONG, ULONG>, Resource>& Resources() {
    static std::map<std::pair<ULONG, ULONG>, Resource> resources;
    return resources;
}

}  // namespace

void PmRegisterResource(ULONG type, ULONG id, const void* data, std::size_t size) {
    std::unique_lock guard(Lock());
    // Null data takes a resource away again (tests register scratch ones).
    if (!data)
        Resources().erase({type, id});
    else
        Resources()[{type, id}] = Resource{data, size};
}

const void* PmFindResource(HMODULE hmod, ULONG type, ULONG id, std::size_t* size) {
    if (size) *size = 0;
    if (hmod != NULLHANDLE) return nullptr;
    std::shared_lock guard(Lock());
    auto it = Resources().find({type, id});
    if (it == Resources().end()) return nullptr;
    if (size) *size = it->second.size;
    return it->second.data;
}
