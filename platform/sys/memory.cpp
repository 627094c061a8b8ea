// Memory objects and sub-allocation heaps over them.
//
// An object is plain zeroed heap memory (so that the sanitizers watch its
// bounds); the access flags are checked but not enforced, and memory is
// committed as it is touched whatever PAG_COMMIT says. A heap's bookkeeping
// lives outside the object, so all of the cb bytes given to DosSubSetMem
// can be handed out. Block sizes are rounded up to 8 bytes.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "pm/pmdos.h"
#include "pm/pmtest.h"

namespace {

constexpr ULONG kAccessFlags = PAG_READ | PAG_WRITE | PAG_EXECUTE;
constexpr ULONG kGranule = 8;

ULONG RoundUp(ULONG cb) { return (cb + kGranule - 1) & ~(kGranule - 1); }

ULONG HeapSpan(ULONG cb, ULONG objectSize) { return cb > objectSize - (kGranule - 1) ? objectSize : RoundUp(cb); }

// A heap of `size` bytes; blocks are handed out in whole granules, so the
// last one may reach up to `span` (the size rounded up, within the object).
class SubHeap {
public:
    SubHeap(ULONG size, ULONG span) : size_(size), span_(span) { free_[0] = span_; }

    ULONG size() const { return size_; }
    ULONG span() const { return span_; }

    void Grow(ULONG size, ULONG span) {
        if (span > span_) Release(span_, span - span_);
        size_ = size;
        span_ = span;
    }

    // First fit; false when no free block is large enough.
    bool Allocate(ULONG cb, ULONG* offset) {
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second < cb) continue;
            *offset = it->first;
            ULONG rest = it->second - cb;
            ULONG restAt = it->first + cb;
            free_.erase(it);
            if (rest > 0) free_[restAt] = rest;
            used_[*offset] = cb;
            return true;
        }
        return false;
    }

    // Only a block handed out before, with its size, goes back.
    bool Free(ULONG offset, ULONG cb) {
        auto it = used_.find(offset);
        if (it == used_.end() || it->second != cb) return false;
        used_.erase(it);
        Release(offset, cb);
        return true;
    }

private:
    // Adds a free range, merged with its free neighbours.
    void Release(ULONG offset, ULONG cb) {
        auto next = free_.lower_bound(offset);
        if (next != free_.end() && offset + cb == next->first) {
            cb += next->second;
            next = free_.erase(next);
        }
        if (next != free_.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == offset) {
                prev->second += cb;
                return;
            }
        }
        free_[offset] = cb;
    }

    ULONG size_;
    ULONG span_;
    std::map<ULONG, ULONG> free_;  // offset -> length
    std::map<ULONG, ULONG> used_;
};

// Whole granules, but never more than the heap's span.
ULONG BlockSize(const SubHeap& heap, ULONG cb) { return cb > heap.span() - (kGranule - 1) ? heap.span() : RoundUp(cb); }

struct MemoryObject {
    ULONG size;
    ULONG flags;
    std::unique_ptr<SubHeap> heap;
};

std::mutex& Mutex() {
    static std::mutex mu;
    return mu;
}

std::map<std::uintptr_t, MemoryObject>& Objects() {
    static std::map<std::uintptr_t, MemoryObject> objects;
    return objects;
}

MemoryObject* FindObject(PVOID base) {
    auto it = Objects().find(reinterpret_cast<std::uintptr_t>(base));
    return it == Objects().end() ? nullptr : &it->second;
}

}  // namespace

APIRET DosAllocMem(PVOID* ppb, ULONG cb, ULONG flag) {
    if (ppb == nullptr) return ERROR_INVALID_PARAMETER;
    *ppb = nullptr;
    if (cb == 0 || (flag & kAccessFlags) == 0) return ERROR_INVALID_PARAMETER;
    if (pmtest::ShouldFail(pmtest::Fault::AllocMem)) return ERROR_NOT_ENOUGH_MEMORY;
    void* p = std::calloc(1, cb);
    if (p == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::lock_guard lock(Mutex());
    Objects()[reinterpret_cast<std::uintptr_t>(p)] = MemoryObject{cb, flag, nullptr};
    *ppb = p;
    return NO_ERROR;
}

APIRET DosFreeMem(PVOID pb) {
    {
        std::lock_guard lock(Mutex());
        auto it = Objects().find(reinterpret_cast<std::uintptr_t>(pb));
        if (it == Objects().end()) return ERROR_INVALID_PARAMETER;
        Objects().erase(it);
    }
    std::free(pb);
    return NO_ERROR;
}

APIRET DosSubSetMem(PVOID pbBase, ULONG flag, ULONG cb) {
    if ((flag & ~(DOSSUB_INIT | DOSSUB_GROW | DOSSUB_SPARSE_OBJ)) != 0) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(Mutex());
    MemoryObject* object = FindObject(pbBase);
    if (object == nullptr || cb < kGranule || cb > object->size) return ERROR_INVALID_PARAMETER;
    if (flag & DOSSUB_GROW) {
        if (!object->heap || cb < object->heap->size()) return ERROR_INVALID_PARAMETER;
        object->heap->Grow(cb, HeapSpan(cb, object->size));
        return NO_ERROR;
    }
    if (flag & DOSSUB_INIT) {
        object->heap = std::make_unique<SubHeap>(cb, HeapSpan(cb, object->size));
        return NO_ERROR;
    }
    // Without DOSSUB_INIT the object must already be a heap.
    return object->heap ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

APIRET DosSubAllocMem(PVOID pbBase, PVOID* ppb, ULONG cb) {
    if (ppb == nullptr) return ERROR_INVALID_PARAMETER;
    *ppb = nullptr;
    if (pmtest::ShouldFail(pmtest::Fault::SubAllocMem)) return ERROR_NOT_ENOUGH_MEMORY;
    std::lock_guard lock(Mutex());
    MemoryObject* object = FindObject(pbBase);
    if (object == nullptr || !object->heap || cb == 0) return ERROR_INVALID_PARAMETER;
    if (cb > object->heap->size()) return ERROR_NOT_ENOUGH_MEMORY;
    ULONG offset = 0;
    if (!object->heap->Allocate(BlockSize(*object->heap, cb), &offset)) return ERROR_NOT_ENOUGH_MEMORY;
    *ppb = static_cast<char*>(pbBase) + offset;
    return NO_ERROR;
}

APIRET DosSubFreeMem(PVOID pbBase, PVOID pb, ULONG cb) {
    std::lock_guard lock(Mutex());
    MemoryObject* object = FindObject(pbBase);
    if (object == nullptr || !object->heap || cb == 0) return ERROR_INVALID_PARAMETER;
    auto base = reinterpret_cast<std::uintptr_t>(pbBase);
    auto at = reinterpret_cast<std::uintptr_t>(pb);
    if (at < base || at - base >= object->heap->span()) return ERROR_INVALID_PARAMETER;
    if (!object->heap->Free(static_cast<ULONG>(at - base), BlockSize(*object->heap, cb)))
        return ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}

APIRET DosSubUnsetMem(PVOID pbBase) {
    std::lock_guard lock(Mutex());
    MemoryObject* object = FindObject(pbBase);
    if (object == nullptr || !object->heap) return ERROR_INVALID_PARAMETER;
    object->heap.reset();
    return NO_ERROR;
}

PVOID DosFlatToSel(PVOID p) { return p; }
