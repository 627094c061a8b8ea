/*
 * Gives equal paths one counted handle; when the last user releases it, the number goes on a free
 * list and is reused before the table grows.
 */
#include "module_table.h"

namespace pm::sys {

std::uint16_t ModuleTable::Acquire(std::string_view path) {
    if (auto it = byPath_.find(path); it != byPath_.end()) {
        ++slots_[it->second - 1].users;
        return it->second;
    }
    std::uint16_t handle;
    if (!free_.empty()) {
        handle = free_.back();
        free_.pop_back();
    } else if (slots_.size() < 0xFFFF) {
        slots_.emplace_back();
        handle = static_cast<std::uint16_t>(slots_.size());
    } else {
        return 0;
    }
    Slot& slot = slots_[handle - 1];
    slot.path = path;
    slot.users = 1;
    byPath_.emplace(slot.path, handle);
    return handle;
}

void ModuleTable::Release(std::uint16_t handle) {
    if (handle == 0 || handle > slots_.size()) return;
    Slot& slot = slots_[handle - 1];
    // Releasing an already free handle stops here, so its number cannot enter free_ twice.
    if (slot.users == 0 || --slot.users > 0) return;
    // Must come before the clear, since the path is the key to erase.
    byPath_.erase(slot.path);
    slot.path.clear();
    free_.push_back(handle);
}

const std::string* ModuleTable::Find(std::uint16_t handle) const {
    if (handle == 0 || handle > slots_.size() || slots_[handle - 1].users == 0) return nullptr;
    // Points into slots_, so an Acquire that grows the table can invalidate it.
    return &slots_[handle - 1].path;
}

void ModuleTable::Clear() {
    slots_.clear();
    free_.clear();
    byPath_.clear();
}

}  // namespace pm::sys
