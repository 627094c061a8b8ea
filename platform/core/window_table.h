// The window table: every window of the process, guarded by one mutex.
//
// Lock rule: CoreMutex() guards the table, every Window and every queue.
// Nothing calls a window procedure, a driver or a hook while holding it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/internal.h"
#include "pm/pmtest.h"

namespace pm::core {

struct MsgQueue;

struct WindowClass {
    ULONG predefined = 0;  // low word of a predefined class, 0 for a named one
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG cbWindowData = 0;
};

struct Window {
    HWND hwnd = 0;
    WindowClass cls;
    PFNWP proc = nullptr;
    HWND parent = 0;
    HWND owner = 0;
    ULONG id = 0;
    ULONG style = 0;
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    ULONG swpState = 0;  // SWP_MINIMIZE / SWP_MAXIMIZE, as last set
    std::thread::id thread;
    std::shared_ptr<MsgQueue> queue;
    std::vector<std::uint8_t> words;  // QWL_USER and the class's window words
    std::unique_ptr<internal::ControlState> control;
    std::map<ULONG, std::vector<std::uint8_t>> presParams;
    std::string font;
    ULONG frameFlags = 0;
    HPOINTER icon = 0;
    bool invalid = false;
    bool destroying = false;
    std::vector<HWND> children;  // bottom to top
    std::shared_ptr<internal::ForeignWindow> foreign;
};

std::mutex& CoreMutex();

// All below: the caller holds CoreMutex().
Window* FindWindow(HWND hwnd);
Window* FindLocalWindow(HWND hwnd);  // a window of ours (not foreign)
HWND AllocateHandle();
Window& InsertWindow(std::unique_ptr<Window> window);
std::unique_ptr<Window> RemoveWindow(HWND hwnd);
std::vector<HWND>& SiblingsOf(HWND parent);  // the parent's z-ordered child list
bool IsEffectivelyVisible(const Window& w);
std::vector<HWND> AllWindowHandles();
const WindowClass* FindClass(PCSZ name);
void RegisterNamedClassLocked(const WindowClass& cls);

// The message box's procedure (an internal predefined class).
MRESULT MessageBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Registers the predefined classes once (WinInitialize, or first use).
void EnsurePredefinedClasses();

// True when hwnd is a window of ours owned by the calling thread.
bool IsOwnedByCaller(const Window& w);

// Calls the window's procedure (no lock held), recording the delivery.
MRESULT CallWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, pmtest::Delivery how);

// Records a delivery when recording is on (no lock held).
void RecordDelivery(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, pmtest::Delivery how);

// Destroys a window and its descendants on the calling (owning) thread:
// WM_DESTROY parent first, then freed children first.
void DestroyWindowTree(HWND hwnd);
// Drops every window without messages (pmtest::Reset, dead threads).
void DropWindowsSilently(const std::function<bool(const Window&)>& which);

}  // namespace pm::core
