// Window facts: relations, ids, words, style, text and enablement.
#include <algorithm>
#include <cstring>
#include <functional>

#include "core/queue.h"
#include "core/window_table.h"

using namespace pm::core;

namespace {

// A change of what the driver shows (style, text, enablement).
struct ShownChange {
    ULONG tells;                                  // what the driver hears (pm::kChanged*)
    std::function<bool(Window&)> edit;            // under the core lock; false: nothing changed
    // Runs outside the lock so that it may call functions that lock for themselves, such as
    // GetControlState.
    std::function<void()> before = nullptr;       // first, without the lock
    std::function<void()> afterChange = nullptr;  // after a change, before the driver hears of it
};

// Runs the change on the window's own thread, the only one that talks to
// its driver; FALSE when the window's thread is gone.
BOOL ChangeOnOwnerThread(HWND hwnd, const ShownChange& change) {
    // The result is that of RunOnWindowThread, so TRUE says that the step ran, not that something
    // changed: a missing window or an edit that returns false ends the step early.
    bool ok = pm::internal::RunOnWindowThread(hwnd, [&] {
        if (change.before) change.before();
        {
            // The window is looked up on its own thread, not before the hop, since it may be gone
            // by then. The pointer is used only in this block, while the lock keeps the window in
            // place.
            std::lock_guard lk(CoreMutex());
            Window* w = FindLocalWindow(hwnd);
            if (!w || !change.edit(*w)) return;
        }
        // This call and the driver's come after the unlock: handling a sent message or querying
        // the window takes CoreMutex again, and one thread must not lock a std::mutex twice.
        if (change.afterChange) change.afterChange();
        if (pm::DisplayDriver* d = ThreadDriver()) d->WindowChanged(hwnd, change.tells);
    });
    return ok ? TRUE : FALSE;
}

// Reports a change even when the new style equals the old one, unlike WinEnableWindow, which
// compares first.
BOOL SetStyle(HWND hwnd, ULONG style) {
    return ChangeOnOwnerThread(hwnd, {.tells = pm::kChangedStyle, .edit = [style](Window& w) {
                                          w.style = style;
                                          return true;
                                      }});
}

// Copies a value from a byte offset in the window words. With 8 bytes of words, a 4-byte value
// fits at index 4 (4 + 4 = 8) but is refused at 5. A refusal leaves *out untouched, so callers set
// their default beforehand.
template <typename T>
bool ReadWord(const Window& w, LONG index, T* out) {
    // The sign is tested first: as a size_t, -1 is the largest value, and adding 4 would wrap to 3
    // and pass the size test.
    if (index < 0 || static_cast<std::size_t>(index) + sizeof(T) > w.words.size()) return false;
    // memcpy, because the offset need not be aligned for T.
    std::memcpy(out, w.words.data() + index, sizeof(T));
    return true;
}

// Keeps the same bounds as ReadWord; a refused write changes nothing, and the words never grow.
template <typename T>
bool WriteWord(Window& w, LONG index, T value) {
    if (index < 0 || static_cast<std::size_t>(index) + sizeof(T) > w.words.size()) return false;
    std::memcpy(w.words.data() + index, &value, sizeof(T));
    return true;
}

}  // namespace

// Foreign windows count here, through FindWindow. The other queries use FindLocalWindow and treat
// a foreign window as unknown.
BOOL WinIsWindow(HAB /*hab*/, HWND hwnd) {
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return TRUE;
    std::lock_guard lk(CoreMutex());
    return FindWindow(hwnd) ? TRUE : FALSE;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (cmd == QW_TOP || cmd == QW_BOTTOM) {
        // The desktop and the object root have child lists without needing a Window entry, so only
        // other unknown handles are turned away.
        if (!w && hwnd != HWND_DESKTOP && hwnd != HWND_OBJECT) return 0;
        const auto& kids = SiblingsOf(hwnd);
        if (kids.empty()) return 0;
        return cmd == QW_TOP ? kids.back() : kids.front();
    }
    if (!w) return 0;
    switch (cmd) {
    case QW_PARENT:
        return w->parent;
    case QW_OWNER:
        return w->owner;
    case QW_NEXT:
    case QW_PREV: {
        // The list runs bottom to top. For children {A, B, C}, QW_NEXT of B is A and QW_PREV is C;
        // stepping past either end gives 0.
        const auto& sib = SiblingsOf(w->parent);
        auto it = std::find(sib.begin(), sib.end(), hwnd);
        if (it == sib.end()) return 0;
        if (cmd == QW_NEXT) return it == sib.begin() ? 0 : *(it - 1);  // next lower
        return (it + 1 == sib.end()) ? 0 : *(it + 1);
    }
    default:
        return 0;
    }
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    std::lock_guard lk(CoreMutex());
    if (hwndParent != HWND_DESKTOP && hwndParent != HWND_OBJECT && !FindLocalWindow(hwndParent)) return 0;
    const auto& kids = SiblingsOf(hwndParent);
    // Searches direct children from the top down, so when siblings share an id the topmost one
    // wins.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        Window* w = FindLocalWindow(*it);
        if (w && w->id == id) return *it;
    }
    return 0;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!w) return 0;
    if (index == QWL_STYLE) return w->style;
    if (index == QWS_ID) return w->id;
    ULONG value = 0;
    // A refused read leaves the 0 set above, so an index out of range looks the same as a stored
    // 0.
    ReadWord(*w, index, &value);
    return value;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
    // Must come before the lock, because SetStyle reaches CoreMutex by itself. The id and the
    // words are changed in place, without telling the driver.
    if (index == QWL_STYLE) return SetStyle(hwnd, ul);
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!w) return FALSE;
    if (index == QWS_ID) {
        w->id = ul;
        return TRUE;
    }
    return WriteWord(*w, index, ul) ? TRUE : FALSE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    PVOID p = nullptr;
    // A pointer takes sizeof(PVOID) bytes, so in a 64-bit build it covers the space of two 4-byte
    // values.
    if (w) ReadWord(*w, index, &p);
    return p;
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    return (w && WriteWord(*w, index, p)) ? TRUE : FALSE;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    // Null counts as empty. Both steps below share this copy by reference, so the edit stores the
    // text as AdjustText left it.
    std::string text = pszText ? pszText : "";
    return ChangeOnOwnerThread(hwnd,
                               {.tells = pm::kChangedText,
                                .edit =
                                    [&text](Window& w) {
                                        w.text = text;
                                        return true;
                                    },
                                // The state lives as long as the window; only its thread deletes it.
                                .before =
                                    [&] {
                                        if (pm::internal::ControlState* control = pm::internal::GetControlState(hwnd))
                                            control->AdjustText(text);
                                    }});
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!pchBuffer || cchBufferMax <= 0) return 0;
    // Emptied before the window is checked, so an unknown window still yields a terminated string.
    pchBuffer[0] = '\0';
    if (!w) return 0;
    const std::string& text = w->text;
    // One byte is kept for the terminator. For "a" plus a two-byte character (3 bytes) and a
    // buffer of 3, n starts at 2, which is inside that character, and backs up to 1: only "a" is
    // copied.
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(cchBufferMax - 1));
    // Never cut a UTF-8 sequence: back up to the start of a character.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(pchBuffer, text.data(), n);
    pchBuffer[n] = '\0';
    return static_cast<LONG>(n);
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    return ChangeOnOwnerThread(
        hwnd, {.tells = pm::kChangedStyle,
               .edit =
                   [fEnable](Window& w) {
                       const ULONG style = fEnable ? (w.style & ~WS_DISABLED) : (w.style | WS_DISABLED);
                       // Enabling an enabled window counts as no change, so neither WM_ENABLE nor
                       // the driver call follows.
                       const bool changed = style != w.style;
                       w.style = style;
                       return changed;
                   },
               .afterChange = [&] { WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(fEnable ? TRUE : FALSE), nullptr); }});
}

// Looks at the window's own style bit only; a disabled parent makes no difference here, whereas
// WinIsWindowVisible does follow the parents.
BOOL WinIsWindowEnabled(HWND hwnd) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL WinIsWindowVisible(HWND hwnd) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    return (w && IsEffectivelyVisible(*w)) ? TRUE : FALSE;
}

namespace pm::internal {

ULONG PredefinedClassOf(HWND hwnd) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    return w ? w->cls.predefined : 0;
}

// The pointer outlives the lock, so it is good only until the window is removed or SetControlState
// replaces the state.
ControlState* GetControlState(HWND hwnd) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    return w ? w->control.get() : nullptr;
}

void SetControlState(HWND hwnd, std::unique_ptr<ControlState> state) {
    // Declared before the lock guard and so destroyed after it: the state's destructor runs
    // unlocked, both for a replaced state and for one whose window is gone.
    std::unique_ptr<ControlState> old;
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!w) {
        old = std::move(state);
        return;
    }
    old = std::move(w->control);
    w->control = std::move(state);
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

bool QueryWindowInfo(HWND hwnd, WindowInfo* info) {
    std::lock_guard lk(CoreMutex());
    Window* w = FindLocalWindow(hwnd);
    if (!w || !info) return false;
    info->hwnd = hwnd;
    info->parent = w->parent;
    info->owner = w->owner;
    info->id = w->id;
    info->style = w->style;
    info->predefinedClass = w->cls.predefined;
    info->className = w->cls.name;
    info->text = w->text;
    info->x = w->x;
    info->y = w->y;
    info->cx = w->cx;
    info->cy = w->cy;
    // The window's own bit, which may be set while a hidden parent keeps it off the screen.
    info->visible = (w->style & WS_VISIBLE) != 0;
    info->frameFlags = w->frameFlags;
    info->icon = w->icon;
    info->font = w->font;
    return true;
}

std::vector<HWND> ChildWindows(HWND hwnd) {
    std::lock_guard lk(CoreMutex());
    if (hwnd != HWND_DESKTOP && hwnd != HWND_OBJECT && !FindLocalWindow(hwnd)) return {};
    // Returned as a copy, so the caller can walk it unlocked while windows come and go.
    return SiblingsOf(hwnd);
}

}  // namespace pm::driver
