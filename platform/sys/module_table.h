// The module handles of the process snapshot: 16-bit indices into a table
// of program paths, shared by every process that runs the same program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pm::sys {

class ModuleTable {
public:
    // A handle for the path with one more user; 0 when all 65535 are taken.
    std::uint16_t Acquire(std::string_view path);
    void Release(std::uint16_t handle);
    // The path of a handle in use, or null.
    const std::string* Find(std::uint16_t handle) const;
    void Clear();

private:
    struct Slot {
        std::string path;
        std::uint32_t users = 0;
    };
    std::vector<Slot> slots_;  // handle h lives at slots_[h - 1]
    std::vector<std::uint16_t> free_;
    // Looked up by a string_view, without a copy of the path per process.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
    };
    std::unordered_map<std::string, std::uint16_t, PathHash, std::equal_to<>> byPath_;
};

}  // namespace pm::sys
