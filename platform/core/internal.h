// Internal interfaces between the pieces of the platform core and its
// display driver. Not for the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pm/pm.h"
#include "pm/services.h"

namespace pm::internal {

// ---- predefined classes ------------------------------------------------------
// Low word of a predefined class (WC_CONTAINER -> 0x25), 0 for a named class.
ULONG PredefinedClassOf(HWND hwnd);

// Window procedures of the predefined controls, registered by the core at
// WinInitialize.
MRESULT FrameWndProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT ContainerWndProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT MenuWndProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT StaticWndProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT ButtonWndProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EntryFieldWndProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT SpinButtonWndProc(HWND, ULONG, MPARAM, MPARAM);

// ---- control state -----------------------------------------------------------
// State of a control kept with its window and deleted with it.
struct ControlState {
    virtual ~ControlState() = default;
    // Lets a control bound the text set with WinSetWindowText (an entry
    // field's limit); called on the window's thread without the lock.
    virtual void AdjustText(std::string& /*text*/) {}
};
ControlState* GetControlState(HWND hwnd);
void SetControlState(HWND hwnd, std::unique_ptr<ControlState> state);

// ---- facts about a window, for drivers and controls ---------------------------
struct WindowInfo {
    HWND hwnd = 0;
    HWND parent = 0;
    HWND owner = 0;
    ULONG id = 0;
    ULONG style = 0;
    ULONG predefinedClass = 0;  // 0 for a registered class
    std::string className;      // registered class name, empty for predefined
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent, PM coordinates
    bool visible = false;
    ULONG frameFlags = 0;  // frame creation flags (frames only)
    HPOINTER icon = 0;     // frame icon
    std::string font;      // PP_FONTNAMESIZE, e.g. "8.Helv"
};
bool QueryWindowInfo(HWND hwnd, WindowInfo* info);
std::vector<HWND> ChildWindows(HWND hwnd);  // bottom to top of the z-order

// ---- the system services' interface (pm/services.h) -------------------------------
using pm::AddResetHook;
using pm::CreateForeignWindowHandle;
using pm::DestroyForeignWindowHandle;
using pm::ForeignWindow;
using pm::TaskListFrame;
using pm::TaskListFrames;

// ---- a close request of the window system ---------------------------------------
// The window manager or the desktop's window list asks to close a frame.
// The message boxes open on the calling thread are closed first (each with
// its most cautious answer), then the frame gets WM_CLOSE: the program's own
// close path runs at once instead of waiting behind a question nobody answers.
void RequestFrameClose(HWND hwndFrame);

// ---- the end of the session ------------------------------------------------------
// A frame that just got its client hears of a session end asked for before
// any frame could be told (pm::EndSession): its client gets
// WM_SAVEAPPLICATION and WM_QUIT as if it had existed then.
void EndSessionIfPending(HWND hwndFrame);

// ---- pointers --------------------------------------------------------------------
// One image of a loaded pointer, ready to draw.
struct PointerImage {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;           // hot spot, counted from the top-left pixel
    std::vector<std::uint32_t> argb;  // 0xAARRGGBB, top row first, width * height
};
// The image of a loaded pointer whose size is nearest to preferredSize pels;
// null for a system pointer or an unknown handle. Stays valid after
// WinDestroyPointer for as long as the caller holds it.
std::shared_ptr<const PointerImage> QueryPointerImage(HPOINTER hptr, int preferredSize);
// SPTR_* of a system pointer or of a private copy of one, 0 for any other.
LONG QuerySystemPointerId(HPOINTER hptr);
// Destroys every loaded pointer; the current pointer is the arrow again
// (pmtest::Reset calls this and the two resets below).
void ResetPointers();

// ---- profiles ----------------------------------------------------------------------
// Closes every open profile (their contents are already on disk).
void ResetProfiles();

// ---- help ----------------------------------------------------------------------------
// Shows a help panel in a window titled windowTitle (the display driver
// installs one; without it HM_DISPLAY_HELP only records the panel).
using HelpViewer =
    std::function<void(const std::string& windowTitle, const std::string& panelTitle, const std::string& text)>;
void SetHelpViewer(HelpViewer viewer);
// The last panel that a help instance displayed, 0 for none or no instance.
ULONG LastHelpPanel(HWND hwndHelpInstance);
// The help instance associated with a window, 0 for none.
HWND QueryHelpInstance(HWND hwndApp);
// Forgets every help instance and association.
void ResetHelp();

// ---- threads -------------------------------------------------------------------
// Runs fn on the thread that owns hwnd and waits for it: directly when the
// caller owns the window, otherwise as a message sent to the owner's queue
// (taken when that thread next reads its queue). False, without running
// fn, when the window or its queue is gone.
bool RunOnWindowThread(HWND hwnd, std::function<void()> fn);

// ---- message boxes --------------------------------------------------------------------
// A message box is a core window of this predefined class value; the
// driver reads what to show from QueryMessageBox and posts
// WM_COMMAND(MPFROMSHORT(button id)) to the box to answer it.
inline constexpr ULONG kMessageBoxClass = 0xF001;
struct MessageBoxButton {
    ULONG id;          // MBID_*
    std::string text;  // e.g. "OK", "Abbrechen"
};
struct MessageBoxInfo {
    HWND owner = 0;
    std::string text;
    std::string title;
    ULONG style = 0;
    std::vector<MessageBoxButton> buttons;
};
bool QueryMessageBox(HWND hwndBox, MessageBoxInfo* info);
// The message boxes open on the calling thread, the innermost last.
std::vector<HWND> OpenMessageBoxes();

}  // namespace pm::internal
