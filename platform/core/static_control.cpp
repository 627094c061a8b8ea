// The static control: text, group box or icon. Only an icon keeps state:
// the pointer its text names ("#1002"), loaded with the window and
// destroyed with it.
#include <cstdlib>

#include "core/controls.h"
#include "core/window_table.h"

namespace pm::internal {
namespace {

struct StaticState : ControlState {
    HPOINTER icon = 0;
    ~StaticState() override {
        if (icon) WinDestroyPointer(icon);
    }
};

// "#<decimal id>", 0 for anything else.
ULONG PointerIdFromText(const std::string& text) {
    if (text.size() < 2 || text[0] != '#') return 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(text.c_str() + 1, &end, 10);
    return (*end == '\0' && id > 0 && id <= 0xFFFF) ? static_cast<ULONG>(id) : 0;
}

void LoadIcon(HWND hwnd) {
    WindowInfo info;
    if (!QueryWindowInfo(hwnd, &info) || (info.style & kStaticKindMask) != SS_ICON) return;
    auto state = std::make_unique<StaticState>();
    if (ULONG id = PointerIdFromText(info.text)) state->icon = WinLoadPointer(HWND_DESKTOP, 0, id);
    SetControlState(hwnd, std::move(state));
}

}  // namespace

MRESULT StaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        LoadIcon(hwnd);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

HPOINTER StaticIcon(HWND hwnd) {
    std::lock_guard lk(core::CoreMutex());
    core::Window* w = core::FindLocalWindow(hwnd);
    auto* state = w ? dynamic_cast<StaticState*>(w->control.get()) : nullptr;
    return state ? state->icon : 0;
}

}  // namespace pm::driver
