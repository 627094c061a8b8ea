// A lookup of the container's records by key for the length of one refresh.
//
// The merges would otherwise walk every record for every task found (a
// refresh quadratic in the number of tasks). The index is built by the walk
// that clears the seen marks, gains the records the merges insert, and is
// dropped before the sweep removes anything; the records a merge updates
// are exactly those the full walk would have found.
#pragma once

#include <unordered_map>
#include <vector>

#include "pm/pm.h"

struct TaskRecord;

class RecordIndex {
public:
    void Begin() {
        byPid_.clear();
        byWindow_.clear();
        active_ = true;
    }
    void End() {
        active_ = false;
        byPid_.clear();
        byWindow_.clear();
    }
    bool Active() const { return active_; }
    // A record under its two keys (its process id and its window).
    void Add(TaskRecord* record, ULONG pid, HWND window) {
        byPid_[pid].push_back(record);
        byWindow_[window].push_back(record);
    }
    const std::vector<TaskRecord*>* ByPid(ULONG pid) const { return Find(byPid_, pid); }
    const std::vector<TaskRecord*>* ByWindow(HWND hwnd) const { return Find(byWindow_, hwnd); }

private:
    using Map = std::unordered_map<ULONG, std::vector<TaskRecord*>>;
    static const std::vector<TaskRecord*>* Find(const Map& map, ULONG key) {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
    Map byPid_;
    Map byWindow_;
    bool active_ = false;
};
