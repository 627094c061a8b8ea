// Classes, window creation and destruction, and the handles of other
// programs' windows.
#include <algorithm>
#include <cstring>

#include "core/queue.h"
#include "core/window_table.h"

namespace pm::core {
namespace {

// The vector runs from the bottom window to the top one. With siblings A, B, C, inserting H behind
// B gives A, H, B, C.
void InsertInZOrderLocked(std::vector<HWND>& siblings, HWND hwnd, HWND behind) {
    if (behind == HWND_BOTTOM) {
        siblings.insert(siblings.begin(), hwnd);
        return;
    }
    auto it = std::find(siblings.begin(), siblings.end(), behind);
    // "Behind" a sibling means directly below it; anything else is the top.
    if (behind != HWND_TOP && it != siblings.end())
        siblings.insert(it, hwnd);
    else
        siblings.push_back(hwnd);
}

}  // namespace
}  // namespace pm::core

using namespace pm::core;

BOOL WinRegisterClass(HAB /*hab*/, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
    // Null is tested before the name is read. Predefined names are refused, so a program cannot
    // replace a built-in class.
    if (!pszClassName || PmIsPredefinedClass(pszClassName) || !*pszClassName) return FALSE;
    EnsurePredefinedClasses();
    WindowClass cls;
    cls.name = pszClassName;
    cls.proc = pfnWndProc ? pfnWndProc : WinDefWindowProc;
    cls.style = flStyle;
    cls.cbWindowData = cbWindowData;
    std::lock_guard lk(CoreMutex());
    RegisterNamedClassLocked(cls);
    return TRUE;
}

// The window enters the table and the z-order under the lock, but the driver and WM_CREATE are
// called after it is released, since both may call back into the window functions.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams) {
    EnsurePredefinedClasses();
    HWND hwnd = 0;
    {
        std::lock_guard lk(CoreMutex());
        const WindowClass* cls = FindClass(pszClass);
        auto queue = CurrentQueueLocked();
        // As on PM, only a thread with a message queue can own windows.
        if (!cls || !queue) return 0;
        if (hwndParent == 0) hwndParent = HWND_OBJECT;
        if (hwndParent != HWND_DESKTOP && hwndParent != HWND_OBJECT && !FindLocalWindow(hwndParent)) return 0;
        // An unknown owner is dropped and the window still created, whereas an unknown parent
        // makes the call fail. FindWindow is used here, not FindLocalWindow as for the parent.
        if (hwndOwner != 0 && !FindWindow(hwndOwner)) hwndOwner = 0;
        auto w = std::make_unique<Window>();
        hwnd = AllocateHandle();
        w->hwnd = hwnd;
        // The class is copied into the window, so the pointer into the class table is not needed
        // once the lock is released.
        w->cls = *cls;
        w->proc = cls->proc;
        w->parent = hwndParent;
        w->owner = hwndOwner;
        w->id = id;
        w->style = flStyle;
        w->text = pszName ? pszName : "";
        w->x = x;
        w->y = y;
        w->cx = cx;
        w->cy = cy;
        w->thread = std::this_thread::get_id();
        w->queue = queue;
        // Room for at least a pointer's size, even when the class asks for no window data: 0 gives
        // sizeof(void*), 20 gives 20, all zeroed.
        w->words.assign(std::max<std::size_t>(cls->cbWindowData, sizeof(void*)), 0);
        w->invalid = (flStyle & WS_VISIBLE) != 0;
        // The table owns the window from here on; the code below goes by the handle, because
        // WM_CREATE may even destroy the window.
        InsertWindow(std::move(w));
        InsertInZOrderLocked(SiblingsOf(hwndParent), hwnd, hwndInsertBehind);
    }
    // The driver learns of the window before WM_CREATE so that children
    // created there find their parent known.
    if (pm::DisplayDriver* d = ThreadDriver()) d->WindowCreated(hwnd);
    // Any non-zero answer refuses the creation. The window is already in the table by then, so it
    // is taken down with whatever children it made, and the caller gets 0.
    MRESULT refused = CallWindowProc(hwnd, WM_CREATE, pCtlData, pPresParams, pmtest::Delivery::Sent);
    if (refused) {
        DestroyWindowTree(hwnd);
        return 0;
    }
    return hwnd;
}

BOOL WinDestroyWindow(HWND hwnd) {
    {
        std::lock_guard lk(CoreMutex());
        Window* w = FindLocalWindow(hwnd);
        if (!w || w->destroying) return FALSE;
    }
    // Destruction runs on the window's own thread, and the lock is released first so that this
    // thread can take it.
    bool done = pm::internal::RunOnWindowThread(hwnd, [hwnd] { DestroyWindowTree(hwnd); });
    return done ? TRUE : FALSE;
}

// The window gets no class, queue or procedure and is not put in the desktop's z-order; only the
// handle and its operations exist.
HWND pm::CreateForeignWindowHandle(std::shared_ptr<ForeignWindow> ops) {
    if (!ops) return 0;
    std::lock_guard lk(CoreMutex());
    auto w = std::make_unique<Window>();
    w->hwnd = AllocateHandle();
    w->parent = HWND_DESKTOP;
    w->foreign = std::move(ops);
    return InsertWindow(std::move(w)).hwnd;
}

void pm::DestroyForeignWindowHandle(HWND hwnd) {
    // Declared before the guard and so destroyed after it: the window and its hold on the foreign
    // operations end outside the lock.
    std::unique_ptr<Window> gone;
    std::lock_guard lk(CoreMutex());
    Window* w = FindWindow(hwnd);
    if (w && w->foreign) gone = RemoveWindow(hwnd);
}
