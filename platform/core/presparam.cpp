// Presentation parameters: bytes per window and id, inherited from the
// parent chain when the window has none of its own.
#include <algorithm>
#include <cstring>

#include "core/queue.h"
#include "core/window_table.h"

using namespace pm::core;

namespace {
// Bit of `fs` that ends the search after the window itself.
constexpr ULONG kNoInherit = 0x0001;
}  // namespace

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
    if (!pbParam && cbParam) return FALSE;
    // Copied before the call is handed to the window's thread, so the work there reads this copy.
    // A null `pbParam` with length 0 stores an empty value.
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(pbParam),
                                    static_cast<const std::uint8_t*>(pbParam) + cbParam);
    bool stored = false;
    bool ok = pm::internal::RunOnWindowThread(hwnd, [&] {
        {
            std::lock_guard lk(CoreMutex());
            Window* w = FindLocalWindow(hwnd);
            if (!w) return;
            if (id == PP_FONTNAMESIZE) {
                // The font name ends at the first zero byte or, without one, at the end of the
                // data.
                const char* p = reinterpret_cast<const char*>(bytes.data());
                w->font.assign(p, strnlen(p, bytes.size()));
            }
            w->presParams[id] = bytes;
            stored = true;
        }
        // The lock is released by now, so the driver and the window procedure run without it and
        // already find the new value stored.
        if (id == PP_FONTNAMESIZE)
            if (pm::DisplayDriver* d = ThreadDriver()) d->WindowChanged(hwnd, pm::kChangedFont);
        WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), nullptr);
    });
    return (ok && stored) ? TRUE : FALSE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs) {
    std::lock_guard lk(CoreMutex());
    // At each window `id1` goes before `id2`, but a nearer window's `id2` wins over a parent's
    // `id1`.
    for (Window* w = FindLocalWindow(hwnd); w; w = FindLocalWindow(w->parent)) {
        for (ULONG id : {id1, id2}) {
            if (id == 0) continue;
            auto it = w->presParams.find(id);
            if (it == w->presParams.end()) continue;
            // A value longer than the buffer is cut: 12 bytes into a buffer of 8 copies and
            // returns 8. An empty value also returns 0, and only a nonzero `*pulId` tells it from
            // nothing found.
            const ULONG n = std::min<ULONG>(cbBuf, static_cast<ULONG>(it->second.size()));
            if (pbBuf && n) std::memcpy(pbBuf, it->second.data(), n);
            if (pulId) *pulId = id;
            return n;
        }
        if (fs & kNoInherit) break;
    }
    if (pulId) *pulId = 0;
    return 0;
}
