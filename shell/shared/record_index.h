// A lookup of the container's records by key for the length of one refresh.
//
// The merges would otherwise walk every record for every task found (a
// refresh quadratic in the number of tasks). The index is built by the walk
// that clears the seen marks, gains the records the merges insert, and is
// dropped before the sweep removes anything; the records a merge updates
// are exactly those the full walk would have found, in the order they
// were added.
//
// Its tables are flat (no heap node per record) and made for a key only
// when the first merge asks by that key: a process-list refresh never
// builds the table by window. End() gives their memory back, so between
// refreshes the index holds nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "pm/pm.h"

struct TaskRecord;

class RecordIndex {
public:
    void Begin() {
        Release();
        active_ = true;
    }
    void End() {
        active_ = false;
        Release();
    }
    bool Active() const { return active_; }
    // A record under its two keys (its process id and its window).
    void Add(TaskRecord* record, ULONG pid, HWND window) {
        const auto at = static_cast<std::uint32_t>(records_.size());
        records_.push_back(record);
        pids_.push_back(pid);
        windows_.push_back(window);
        if (byPid_.Built()) byPid_.Add(records_, at, pid);
        if (byWindow_.Built()) byWindow_.Add(records_, at, window);
    }
    // The records with that key, or null; valid until the next call.
    const std::vector<TaskRecord*>* ByPid(ULONG pid) { return Find(byPid_, pids_, pid); }
    const std::vector<TaskRecord*>* ByWindow(HWND hwnd) { return Find(byWindow_, windows_, hwnd); }

private:
    // Key -> the records with it, as a chain through records_ indices.
    class KeyTable {
    public:
        bool Built() const { return built_; }
        void Build(const std::vector<TaskRecord*>& records, const std::vector<ULONG>& keys) {
            built_ = true;
            std::size_t slotCount = 16;
            while (slotCount < records.size() * 2) slotCount *= 2;
            Rehash(slotCount);
            for (std::uint32_t i = 0; i < records.size(); ++i) Add(records, i, keys[i]);
        }
        void Add(const std::vector<TaskRecord*>& records, std::uint32_t at, ULONG key) {
            if ((keys_ + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
            next_.resize(records.size(), kNone);
            Slot& slot = slots_[Probe(key)];
            if (slot.head == kNone) {
                slot = {key, at, at};
                ++keys_;
            } else {
                next_[slot.tail] = at;
                slot.tail = at;
            }
        }
        template <typename Visit>
        bool ForEach(ULONG key, Visit visit) const {
            if (slots_.empty()) return false;
            const Slot& slot = slots_[Probe(key)];
            for (std::uint32_t i = slot.head; i != kNone; i = next_[i]) visit(i);
            return slot.head != kNone;
        }
        void Release() {
            std::vector<Slot>().swap(slots_);
            std::vector<std::uint32_t>().swap(next_);
            keys_ = 0;
            built_ = false;
        }

    private:
        static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
        struct Slot {
            ULONG key = 0;
            std::uint32_t head = kNone;
            std::uint32_t tail = kNone;
        };
        std::size_t Probe(ULONG key) const {
            const std::size_t mask = slots_.size() - 1;
            std::size_t i = static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32) & mask;
            while (slots_[i].head != kNone && slots_[i].key != key) i = (i + 1) & mask;
            return i;
        }
        void Rehash(std::size_t slotCount) {
            std::vector<Slot> old;
            old.swap(slots_);
            slots_.assign(slotCount, Slot{});
            for (const Slot& s : old) {
                if (s.head != kNone) slots_[Probe(s.key)] = s;
            }
        }
        std::vector<Slot> slots_;          // a power of two, at most half full
        std::vector<std::uint32_t> next_;  // by records_ index: the next record with its key
        std::size_t keys_ = 0;
        bool built_ = false;
    };

    const std::vector<TaskRecord*>* Find(KeyTable& table, const std::vector<ULONG>& keys, ULONG key) {
        if (!table.Built()) table.Build(records_, keys);
        found_.clear();
        const bool any = table.ForEach(key, [this](std::uint32_t i) { found_.push_back(records_[i]); });
        return any ? &found_ : nullptr;
    }

    void Release() {
        std::vector<TaskRecord*>().swap(records_);
        std::vector<ULONG>().swap(pids_);
        std::vector<ULONG>().swap(windows_);
        std::vector<TaskRecord*>().swap(found_);
        byPid_.Release();
        byWindow_.Release();
    }

    std::vector<TaskRecord*> records_;  // in the order added
    std::vector<ULONG> pids_;           // their keys, by the same index
    std::vector<ULONG> windows_;
    KeyTable byPid_;
    KeyTable byWindow_;
    std::vector<TaskRecord*> found_;  // the answer of the last lookup
    bool active_ = false;
};
