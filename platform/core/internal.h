// Internal interfaces between the pieces of the platform core and its
// display driver. Not for the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pm/driver_view.h"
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

// ---- the driver interface (pm/driver_view.h), also used inside the core -----------
using driver::ButtonChecked;
using driver::ButtonClick;
using driver::ChildWindows;
using driver::CnrColumnLayout;
using driver::CnrMetrics;
using driver::CnrRecordAtWindowPoint;
using driver::CnrRecordLayout;
using driver::CnrRecordText;
using driver::CnrView;
using driver::DialogKey;
using driver::DialogKeyPress;
using driver::DialogMnemonic;
using driver::DialogOf;
using driver::DragCancelled;
using driver::DragPointerMoved;
using driver::DragReleased;
using driver::EndPopupMenu;
using driver::EntryTyped;
using driver::HelpViewer;
using driver::kCnrCellPad;
using driver::kMessageBoxClass;
using driver::kStaticKindMask;
using driver::MenuItemState;
using driver::MessageBoxButton;
using driver::MessageBoxInfo;
using driver::NoteDialogFocus;
using driver::PointerImage;
using driver::QueryMessageBox;
using driver::QueryPointerImage;
using driver::QuerySpin;
using driver::QuerySystemPointerId;
using driver::QueryWindowInfo;
using driver::RequestFrameClose;
using driver::SelectMenuItem;
using driver::SetHelpViewer;
using driver::SpinFocusLost;
using driver::SpinInfo;
using driver::SpinStep;
using driver::SpinTyped;
using driver::StaticIcon;
using driver::WindowInfo;

// ---- the system services' interface (pm/services.h) -------------------------------
using pm::AddResetHook;
using pm::CreateForeignWindowHandle;
using pm::DestroyForeignWindowHandle;
using pm::ForeignWindow;
using pm::TaskListFrame;
using pm::TaskListFrames;

// ---- the end of the session ------------------------------------------------------
// A frame that just got its client hears of a session end asked for before
// any frame could be told (pm::EndSession): its client gets
// WM_SAVEAPPLICATION and WM_QUIT as if it had existed then.
void EndSessionIfPending(HWND hwndFrame);

// ---- pointers --------------------------------------------------------------------
// Destroys every loaded pointer; the current pointer is the arrow again
// (pmtest::Reset calls this and the two resets below).
void ResetPointers();

// ---- profiles ----------------------------------------------------------------------
// Closes every open profile (their contents are already on disk).
void ResetProfiles();

// ---- help ----------------------------------------------------------------------------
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
// The message boxes open on the calling thread, the innermost last.
std::vector<HWND> OpenMessageBoxes();

}  // namespace pm::internal
