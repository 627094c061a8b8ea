// The frame window: standard window creation and the frame's procedure.
#include "core/queue.h"
#include "core/window_table.h"

using namespace pm::core;

namespace {

HWND ClientOf(HWND frame) { return WinWindowFromID(frame, FID_CLIENT); }

MRESULT ForwardToClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (HWND client = ClientOf(hwnd)) return WinSendMsg(client, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The window manager draws the decorations outside the frame rectangle,
// so the client covers all of it.
MRESULT SizeClient(HWND hwnd, MPARAM mp2) {
    if (HWND client = ClientOf(hwnd))
        WinSetWindowPos(client, 0, 0, 0, static_cast<SHORT>(SHORT1FROMMP(mp2)), static_cast<SHORT>(SHORT2FROMMP(mp2)),
                        SWP_SIZE | SWP_MOVE);
    return nullptr;
}

}  // namespace

namespace pm::internal {

MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CLOSE:
    case WM_SAVEAPPLICATION:
    case WM_QUERYTRACKINFO:
        return ForwardToClient(hwnd, msg, mp1, mp2);
    case WM_SIZE:
        return SizeClient(hwnd, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

void RequestFrameClose(HWND hwndFrame) {
    // Posted in this order: each box's loop takes its answer, and the frame's
    // WM_CLOSE follows in the loop that runs then. A box opened before that
    // WM_CLOSE is dispatched (by a command still queued ahead of it) learns
    // of the request from the queue's flag.
    {
        std::lock_guard lk(CoreMutex());
        if (Window* w = FindLocalWindow(hwndFrame); w && w->queue) w->queue->closeRequested = true;
    }
    for (HWND box : OpenMessageBoxes()) WinPostMsg(box, WM_CLOSE, nullptr, nullptr);
    WinPostMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
}

}  // namespace pm::driver

std::vector<pm::TaskListFrame> pm::TaskListFrames() {
    std::lock_guard lk(CoreMutex());
    std::vector<TaskListFrame> frames;
    for (HWND h : AllWindowHandles()) {
        Window* w = FindLocalWindow(h);
        if (w && !w->destroying && w->cls.predefined == pm::kFrameClass && (w->frameFlags & FCF_TASKLIST))
            frames.push_back(TaskListFrame{h, w->text});
    }
    return frames;
}

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG flClientStyle, HMODULE hmod, ULONG idResources, PHWND phwndClient) {
    if (phwndClient) *phwndClient = 0;
    if (pmtest::ShouldFail(pmtest::Fault::CreateStdWindow)) return 0;
    const ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
    HWND frame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0, HWND_TOP,
                                 idResources, nullptr, nullptr);
    if (!frame) return 0;
    {
        std::lock_guard lk(CoreMutex());
        if (Window* w = FindLocalWindow(frame)) w->frameFlags = flags;
    }
    ULONG changes = pm::kChangedStyle;
    if (flags & FCF_ICON) {
        HPOINTER icon = WinLoadPointer(HWND_DESKTOP, hmod, idResources);
        std::lock_guard lk(CoreMutex());
        if (Window* w = FindLocalWindow(frame)) w->icon = icon;
        changes |= pm::kChangedIcon;
    }
    if (pm::DisplayDriver* d = ThreadDriver()) d->WindowChanged(frame, changes);
    HWND client = 0;
    if (pszClientClass && (PmIsPredefinedClass(pszClientClass) || *pszClientClass)) {
        // The client's WM_CREATE runs inside this call.
        client = WinCreateWindow(frame, pszClientClass, nullptr, WS_VISIBLE | flClientStyle, 0, 0, 0, 0, frame,
                                 HWND_TOP, FID_CLIENT, nullptr, nullptr);
        if (!client) {
            WinDestroyWindow(frame);
            return 0;
        }
    }
    if (flStyle & WS_VISIBLE) WinShowWindow(frame, TRUE);
    if (phwndClient) *phwndClient = client;
    pm::internal::EndSessionIfPending(frame);
    return frame;
}
