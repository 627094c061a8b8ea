// Pointers: loaded from the program's resources or the system's own set,
// kept in a table of 32-bit handles, and the current mouse pointer.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "core/internal.h"
#include "core/pointer_format.h"
#include "pm/driver.h"
#include "pm/pmtest.h"
#include "pm/pmwin.h"

namespace pm::internal {
namespace {

// System pointers have fixed handles: kSystemBase + SPTR_*. Loaded
// pointers (and private copies of system pointers) count up from
// kLoadedBase, never reusing a live handle.
constexpr HPOINTER kSystemBase = 0x00010000;
constexpr LONG kLastSystemPointer = SPTR_WAIT;
constexpr HPOINTER kLoadedBase = 0x00020000;

struct Pointer {
    LONG systemId = 0;  // SPTR_* for a copy of a system pointer
    std::vector<std::shared_ptr<const PointerImage>> images;
};

struct PointerTable {
    std::mutex lock;
    std::map<HPOINTER, Pointer> loaded;
    HPOINTER next = kLoadedBase;
    HPOINTER current = kSystemBase + SPTR_ARROW;
};

PointerTable& Table() {
    static PointerTable table;
    // pmtest::Reset drops this state along with the windows.
    static std::once_flag hooked;
    std::call_once(hooked, [] { AddResetHook([] { ResetPointers(); }); });
    return table;
}

bool IsSystemHandle(HPOINTER hptr) { return hptr > kSystemBase && hptr <= kSystemBase + kLastSystemPointer; }

bool IsDesktop(HWND hwnd) { return hwnd == HWND_DESKTOP || hwnd == NULLHANDLE; }

// Caller holds the lock.
HPOINTER Insert(PointerTable& t, Pointer pointer) {
    while (t.next < kLoadedBase || t.loaded.count(t.next)) ++t.next;
    HPOINTER h = t.next++;
    t.loaded.emplace(h, std::move(pointer));
    return h;
}

}  // namespace

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

std::shared_ptr<const PointerImage> QueryPointerImage(HPOINTER hptr, int preferredSize) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.loaded.find(hptr);
    if (it == t.loaded.end()) return nullptr;
    std::shared_ptr<const PointerImage> best;
    for (const auto& image : it->second.images) {
        // Nearest size wins; on a tie the larger image.
        if (!best || std::abs(image->width - preferredSize) < std::abs(best->width - preferredSize) ||
            (std::abs(image->width - preferredSize) == std::abs(best->width - preferredSize) &&
             image->width > best->width))
            best = image;
    }
    return best;
}

LONG QuerySystemPointerId(HPOINTER hptr) {
    if (IsSystemHandle(hptr)) return static_cast<LONG>(hptr - kSystemBase);
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.loaded.find(hptr);
    return it == t.loaded.end() ? 0 : it->second.systemId;
}

}  // namespace pm::driver

namespace pm::internal {

void ResetPointers() {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    t.loaded.clear();
    t.next = kLoadedBase;
    t.current = kSystemBase + SPTR_ARROW;
}

}  // namespace pm::internal

using namespace pm::internal;

HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres) {
    pmtest::NoteCall("WinLoadPointer hmod=", hmod, " id=", idres);
    if (!IsDesktop(hwndDesktop)) return NULLHANDLE;
    std::size_t size = 0;
    const void* data = PmFindResource(hmod, RT_POINTER, idres, &size);
    if (!data) return NULLHANDLE;
    auto images = ParsePointerFile(data, size);
    if (!images || images->empty()) return NULLHANDLE;
    Pointer pointer;
    for (auto& image : *images) pointer.images.push_back(std::make_shared<const PointerImage>(std::move(image)));
    auto& t = Table();
    std::lock_guard guard(t.lock);
    return Insert(t, std::move(pointer));
}

BOOL WinDestroyPointer(HPOINTER hptr) {
    pmtest::NoteCall("WinDestroyPointer hptr=", hptr);
    auto& t = Table();
    std::lock_guard guard(t.lock);
    // System pointers themselves cannot be destroyed, only private copies.
    return t.loaded.erase(hptr) ? TRUE : FALSE;
}

HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fLoad) {
    pmtest::NoteCall("WinQuerySysPointer iptr=", iptr, " load=", fLoad);
    if (!IsDesktop(hwndDesktop) || iptr < 1 || iptr > kLastSystemPointer) return NULLHANDLE;
    if (!fLoad) return kSystemBase + static_cast<HPOINTER>(iptr);
    // A loaded copy belongs to the caller, who may destroy it.
    Pointer copy;
    copy.systemId = iptr;
    auto& t = Table();
    std::lock_guard guard(t.lock);
    return Insert(t, std::move(copy));
}

BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptr) {
    pmtest::NoteCall("WinSetPointer hptr=", hptr);
    if (!IsDesktop(hwndDesktop)) return FALSE;
    {
        auto& t = Table();
        std::lock_guard guard(t.lock);
        // Null hides the pointer; anything else must be a live pointer.
        if (hptr != NULLHANDLE && !IsSystemHandle(hptr) && !t.loaded.count(hptr)) return FALSE;
        t.current = hptr;
    }
    if (auto* driver = pm::CurrentDisplayDriver()) driver->SetPointer(hptr);
    return TRUE;
}

HPOINTER WinQueryPointer(HWND hwndDesktop) {
    if (!IsDesktop(hwndDesktop)) return NULLHANDLE;
    auto& t = Table();
    std::lock_guard guard(t.lock);
    return t.current;
}
