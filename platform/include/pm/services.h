// The narrow interface between the platform core and the system services
// (the Linux side of the platform, a library of its own): what the
// desktop's window list needs from the core.
//
// The services call into the core only through this header; the core never
// calls the services except through the objects and hooks they register
// here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pm/pmbase.h"

namespace pm {

// ---- windows of other programs ------------------------------------------------------
// What the core does with a window handle that stands for another program's
// window: positioning it to the top activates it, WM_CLOSE closes it.
class ForeignWindow {
public:
    virtual ~ForeignWindow() = default;
    virtual void Activate() = 0;  // bring to the top, show and activate
    virtual void Close() = 0;     // ask it to close
};
HWND CreateForeignWindowHandle(std::shared_ptr<ForeignWindow> ops);
void DestroyForeignWindowHandle(HWND hwnd);

// ---- our own windows ----------------------------------------------------------------
// The frames created with FCF_TASKLIST, with their titles.
struct TaskListFrame {
    HWND hwnd;
    std::string title;
};
std::vector<TaskListFrame> TaskListFrames();

// The native top-level windows of this program (X window ids under X11),
// ascending, as the display driver reports them (pm/driver.h).
std::vector<std::uint64_t> OwnNativeWindows();

// ---- testing --------------------------------------------------------------------------
// Called by pmtest::Reset after all windows and queues are gone, so that a
// piece of the platform can drop its own state.
void AddResetHook(std::function<void()> hook);

}  // namespace pm
