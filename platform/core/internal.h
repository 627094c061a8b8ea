// Internal interfaces between the pieces of the platform core and its
// display driver. Not for the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pm/pm.h"

namespace pm::internal {

// ---- predefined classes ------------------------------------------------------
// Low word of a predefined class (WC_CONTAINER -> 0x25), 0 for a named class.
ULONG PredefinedClassOf(HWND hwnd);

// Window procedures of the predefined controls, registered by the core at
// WinInitialize.
MRESULT FrameWndProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT ContainerWndProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT MenuWndProc(HWND, ULONG, MPARAM, MPARAM);

// ---- control state -----------------------------------------------------------
// State of a control kept with its window and deleted with it.
struct ControlState {
    virtual ~ControlState() = default;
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

// ---- windows of other programs (the desktop's window list) ---------------------
class ForeignWindow {
public:
    virtual ~ForeignWindow() = default;
    virtual void Activate() = 0;  // bring to the top, show and activate
    virtual void Close() = 0;     // ask it to close
};
HWND CreateForeignWindowHandle(std::shared_ptr<ForeignWindow> ops);
void DestroyForeignWindowHandle(HWND hwnd);

// ---- our own frames with a window-list entry (FCF_TASKLIST) ---------------------
struct TaskListFrame {
    HWND hwnd;
    std::string title;
};
std::vector<TaskListFrame> TaskListFrames();

}  // namespace pm::internal
