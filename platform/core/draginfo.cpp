// Drag information blocks: the header followed by its items, handed out
// and taken back only through the services below.
#include <cstddef>
#include <cstring>
#include <new>
#include <memory>
#include <mutex>
#include <set>

#include "core/internal.h"
#include "pm/pmdrag.h"
#include "pm/pmtest.h"

namespace {

// The items follow the header in the same allocation.
constexpr std::size_t kItemsOffset = (sizeof(DRAGINFO) + alignof(DRAGITEM) - 1) / alignof(DRAGITEM) * alignof(DRAGITEM);

// The set decides which addresses count as drag blocks, and the mutex must be held whenever it is
// read or changed.
struct Blocks {
    std::mutex mutex;
    std::set<DRAGINFO*> live;
};

// The initializer runs once, so the reset hook is registered once. The hook frees the blocks still
// live but keeps the set itself, which is never deleted and can be filled again after a reset.
Blocks& Live() {
    static auto* blocks = [] {
        auto* b = new Blocks;
        pm::internal::AddResetHook([b] {
            std::lock_guard lk(b->mutex);
            for (DRAGINFO* info : b->live) ::operator delete(info);
            b->live.clear();
        });
        return b;
    }();
    return *blocks;
}

// Looks up the address without reading through it, so a null, foreign or already freed pointer
// simply gives false.
bool IsLive(PDRAGINFO info) {
    Blocks& b = Live();
    std::lock_guard lk(b.mutex);
    return b.live.count(info) != 0;
}

DRAGITEM* Items(PDRAGINFO info) { return reinterpret_cast<DRAGITEM*>(reinterpret_cast<char*>(info) + kItemsOffset); }

}  // namespace

PDRAGINFO DrgAllocDraginfo(ULONG cditem) {
    if (pmtest::ShouldFail(pmtest::Fault::AllocDraginfo)) return nullptr;
    // The count is stored in a USHORT: 0xFFFF still fits, while 0x10000 would be stored as 0.
    if (cditem == 0 || cditem > 0xFFFF) return nullptr;
    const std::size_t size = kItemsOffset + cditem * sizeof(DRAGITEM);
    void* raw = ::operator new(size, std::nothrow);
    if (raw == nullptr) return nullptr;
    std::memset(raw, 0, size);
    auto* info = static_cast<DRAGINFO*>(raw);
    info->cbDraginfo = static_cast<ULONG>(size);
    info->cbDragitem = sizeof(DRAGITEM);
    info->cditem = static_cast<USHORT>(cditem);
    Blocks& b = Live();
    std::lock_guard lk(b.mutex);
    b.live.insert(info);
    return info;
}

// Erasing from the set decides ownership: null, an unknown address or a second free returns FALSE
// before the delete is reached.
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo) {
    Blocks& b = Live();
    std::lock_guard lk(b.mutex);
    if (b.live.erase(pdinfo) == 0) return FALSE;
    ::operator delete(pdinfo);
    return TRUE;
}

BOOL DrgSetDragitem(PDRAGINFO pdinfo, DRAGITEM* pditem, ULONG cbBuffer, ULONG iItem) {
    // IsLive has to come before the read of cditem, which lies inside the block. With three items,
    // indexes 0 to 2 pass.
    if (pditem == nullptr || cbBuffer != sizeof(DRAGITEM) || !IsLive(pdinfo) || iItem >= pdinfo->cditem) return FALSE;
    Items(pdinfo)[iItem] = *pditem;
    return TRUE;
}

// The pointer leads into the block itself, so it ends with DrgFreeDraginfo or a reset, and the
// caller must not free it.
DRAGITEM* DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG iItem) {
    if (!IsLive(pdinfo) || iItem >= pdinfo->cditem) return nullptr;
    return &Items(pdinfo)[iItem];
}
