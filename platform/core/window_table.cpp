// The window table, the class registry and window destruction.
#include "core/window_table.h"

#include <algorithm>

#include "core/queue.h"

namespace pm::core {
namespace {

// Windows are held by pointer, so a Window keeps its address when the map rehashes. The whole
// table is guarded by CoreMutex.
struct Table {
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> desktopChildren;  // top-level windows, bottom to top
    std::vector<HWND> objectChildren;
    std::vector<HWND> noSiblings;
    // Handles grow and are not handed out again until the 32-bit space
    // wraps, so a stale handle never names a new window.
    HWND next = 0x00010000;
    std::map<std::string, WindowClass> named;
    std::map<ULONG, WindowClass> predefined;
};

// Never destroyed: threads may still end (and clean up) during exit.
Table& T() {
    static auto* table = new Table;
    return *table;
}

}  // namespace

// Never destroyed, like the table, so that threads ending during exit can still lock it.
std::mutex& CoreMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

Window* FindWindow(HWND hwnd) {
    auto& windows = T().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

Window* FindLocalWindow(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return (w && !w->foreign) ? w : nullptr;
}

// Does not enter the handle in the table; InsertWindow does. Since next has already moved on, a
// second call before that still gets another handle.
HWND AllocateHandle() {
    Table& t = T();
    for (;;) {
        HWND h = t.next++;
        // After a wrap the counter restarts at 0, so the reserved low values are skipped here, and
        // handles still in use by the test below.
        if (h <= HWND_BOTTOM) continue;
        if (!t.windows.count(h)) return h;
    }
}

// The reference stays good after the move, as only ownership passes to the map. The parent's child
// list is not touched.
Window& InsertWindow(std::unique_ptr<Window> window) {
    Window& w = *window;
    T().windows[w.hwnd] = std::move(window);
    return w;
}

// Returns the live list, so it may be edited in place, but only under the lock. An unknown parent
// gets the shared empty list, cleared each time so that nothing written to it lasts.
std::vector<HWND>& SiblingsOf(HWND parent) {
    Table& t = T();
    if (parent == HWND_DESKTOP) return t.desktopChildren;
    if (parent == HWND_OBJECT || parent == 0) return t.objectChildren;
    if (Window* p = FindLocalWindow(parent)) return p->children;
    t.noSiblings.clear();
    return t.noSiblings;
}

std::unique_ptr<Window> RemoveWindow(HWND hwnd) {
    auto& windows = T().windows;
    auto it = windows.find(hwnd);
    if (it == windows.end()) return nullptr;
    std::unique_ptr<Window> w = std::move(it->second);
    windows.erase(it);
    auto& sib = SiblingsOf(w->parent);
    sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    if (w->queue) PurgeWindowLocked(*w->queue, hwnd);
    // Ownership goes to the caller so that the window can be destroyed after the unlock.
    return w;
}

// Climbs to the desktop and needs WS_VISIBLE at each step: a visible button in a hidden frame is
// not visible.
bool IsEffectivelyVisible(const Window& w) {
    for (const Window* p = &w; p;) {
        if (!(p->style & WS_VISIBLE)) return false;
        if (p->parent == HWND_DESKTOP) return true;
        p = FindLocalWindow(p->parent);
    }
    return false;  // object windows are never visible
}

std::vector<HWND> AllWindowHandles() {
    std::vector<HWND> all;
    all.reserve(T().windows.size());
    for (auto& [h, w] : T().windows) all.push_back(h);
    std::sort(all.begin(), all.end());
    return all;
}

const WindowClass* FindClass(PCSZ name) {
    if (!name) return nullptr;
    Table& t = T();
    // Tested before the name is used as a string, because a predefined class is a number carried
    // in the pointer. Its low 16 bits are the key: 0xFFFF0003 gives 3.
    if (PmIsPredefinedClass(name)) {
        auto it = t.predefined.find(static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(name) & 0xFFFF));
        return it == t.predefined.end() ? nullptr : &it->second;
    }
    auto it = t.named.find(name);
    return it == t.named.end() ? nullptr : &it->second;
}

void EnsurePredefinedClasses() {
    std::lock_guard lk(CoreMutex());
    Table& t = T();
    // The lock is held for the whole fill, so another thread finds the map either empty or
    // complete. Callers must not hold the lock already.
    if (!t.predefined.empty()) return;
    auto add = [&](PCSZ cls, PFNWP proc, ULONG style) {
        WindowClass c;
        c.predefined = static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(cls) & 0xFFFF);
        c.proc = proc;
        c.style = style;
        t.predefined[c.predefined] = c;
    };
    add(WC_FRAME, internal::FrameWndProc, 0);
    add(WC_CONTAINER, internal::ContainerWndProc, 0);
    add(WC_MENU, internal::MenuWndProc, 0);
    add(WC_STATIC, internal::StaticWndProc, 0);
    add(WC_BUTTON, internal::ButtonWndProc, 0);
    add(WC_ENTRYFIELD, internal::EntryFieldWndProc, 0);
    add(WC_SPINBUTTON, internal::SpinButtonWndProc, 0);
    add(WC_TITLEBAR, WinDefWindowProc, 0);
    add(PM_PREDEF_CLASS(internal::kMessageBoxClass), MessageBoxWndProc, 0);
}

// Replaces a class of the same name. Existing windows are unaffected, as each holds its own
// WindowClass and procedure.
void RegisterNamedClassLocked(const WindowClass& cls) { T().named[cls.name] = cls; }

bool IsOwnedByCaller(const Window& w) { return !w.foreign && w.thread == std::this_thread::get_id(); }

MRESULT CallWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, pmtest::Delivery how) {
    PFNWP proc = nullptr;
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwnd);
        if (!w) return nullptr;
        // Copied out so that the procedure runs unlocked and may even destroy its own window. An
        // unknown window returns above without a recorded delivery.
        proc = w->proc;
    }
    RecordDelivery(hwnd, msg, mp1, mp2, how);
    return proc ? proc(hwnd, msg, mp1, mp2) : nullptr;
}

namespace {

void SendDestroy(HWND hwnd) {
    std::vector<HWND> kids;
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwnd);
        // The flag stops a second WM_DESTROY when a handler asks to destroy the same window again.
        if (!w || w->destroying) return;
        w->destroying = true;
        // Copied topmost first before the message goes out, because the handler may change the
        // child list.
        kids.assign(w->children.rbegin(), w->children.rend());
    }
    CallWindowProc(hwnd, WM_DESTROY, nullptr, nullptr, pmtest::Delivery::Sent);
    for (HWND kid : kids) SendDestroy(kid);
}

void FreeTree(HWND hwnd) {
    std::vector<HWND> kids;
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwnd);
        if (!w) return;
        // A copy is needed, since freeing each child erases it from this window's list.
        kids = w->children;
    }
    for (HWND kid : kids) FreeTree(kid);
    // The driver hears of it while the window is still in the table and can be queried.
    if (DisplayDriver* d = ThreadDriver()) d->WindowDestroyed(hwnd);
    std::unique_ptr<Window> gone;
    {
        std::lock_guard lk(CoreMutex());
        gone = RemoveWindow(hwnd);
    }
    // The control state's destructor runs here, outside the lock.
}

}  // namespace

// Two passes, so that WM_DESTROY handlers run before this call frees any window of the tree.
void DestroyWindowTree(HWND hwnd) {
    SendDestroy(hwnd);
    FreeTree(hwnd);
}

// The predicate runs under the lock and must not take CoreMutex itself.
void DropWindowsSilently(const std::function<bool(const Window&)>& which) {
    std::vector<HWND> mine;  // windows the calling thread's driver knows
    std::vector<HWND> victims;
    {
        std::lock_guard lk(CoreMutex());
        for (auto& [h, w] : T().windows)
            if (which(*w)) victims.push_back(h);
        // Sorting gives a fixed order in place of the hash map's. Handles grow, so until they wrap
        // this is creation order, and the driver, told in reverse, hears of the newest first.
        std::sort(victims.begin(), victims.end());
        for (HWND h : victims)
            if (IsOwnedByCaller(*FindWindow(h))) mine.push_back(h);
    }
    if (DisplayDriver* d = ThreadDriver())
        for (auto it = mine.rbegin(); it != mine.rend(); ++it) d->WindowDestroyed(*it);
    // Collects the windows so that their control states are destroyed by the clear below, after
    // the unlock.
    std::vector<std::unique_ptr<Window>> gone;
    {
        std::lock_guard lk(CoreMutex());
        for (HWND h : victims) gone.push_back(RemoveWindow(h));
    }
    gone.clear();
}

}  // namespace pm::core
