// A set of pointers in one flat table (open addressing, linear probing):
// a lookup touches one or two cache lines and a member costs 11 to 21
// bytes, where a node-based set costs a heap node of 32 bytes and a bucket
// of 8 per member. The table shrinks again when most members are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pm::internal {

class PointerSet {
public:
    bool Contains(const void* p) const {
        if (p == nullptr || count_ == 0) return false;
        for (std::size_t i = Home(p);; i = Next(i)) {
            if (slots_[i] == p) return true;
            if (slots_[i] == nullptr) return false;
        }
    }

    // False when it was there already (null is never a member).
    bool Insert(const void* p) {
        if (p == nullptr) return false;
        if ((count_ + 1) * 4 > slots_.size() * 3) Resize(slots_.empty() ? kMinSlots : slots_.size() * 2);
        std::size_t i = Home(p);
        for (; slots_[i] != nullptr; i = Next(i)) {
            if (slots_[i] == p) return false;
        }
        slots_[i] = p;
        ++count_;
        return true;
    }

    // False when it was not there.
    bool Erase(const void* p) {
        if (p == nullptr || count_ == 0) return false;
        std::size_t i = Home(p);
        while (slots_[i] != p) {
            if (slots_[i] == nullptr) return false;
            i = Next(i);
        }
        // Backward shift: the members after it in its run move up where
        // their home allows, so no marker of a removed member is left.
        for (std::size_t j = Next(i);; j = Next(j)) {
            if (slots_[j] == nullptr) break;
            const std::size_t home = Home(slots_[j]);
            // j may move to i when its home is not in the cyclic range (i, j].
            const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!between) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = nullptr;
        --count_;
        if (slots_.size() > kMinSlots && count_ * 8 < slots_.size()) Resize(slots_.size() / 2);
        return true;
    }

    std::size_t Size() const { return count_; }

    template <typename F>
    void ForEach(F f) const {
        for (const void* p : slots_) {
            if (p != nullptr) f(p);
        }
    }

    void Clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        count_ = 0;
    }

private:
    static constexpr std::size_t kMinSlots = 16;

    std::size_t Home(const void* p) const {
        // Blocks are 16-byte aligned; Fibonacci hashing spreads the rest.
        const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) >> 4;
        return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void Resize(std::size_t slots) {
        std::vector<const void*> old;
        old.swap(slots_);
        slots_.assign(slots, nullptr);
        shift_ = 64;
        for (std::size_t s = slots; s > 1; s >>= 1) --shift_;
        for (const void* p : old) {
            if (p == nullptr) continue;
            std::size_t i = Home(p);
            while (slots_[i] != nullptr) i = Next(i);
            slots_[i] = p;
        }
    }

    std::vector<const void*> slots_;  // a power of two, or empty
    std::size_t count_ = 0;
    unsigned shift_ = 64;
};

}  // namespace pm::internal
