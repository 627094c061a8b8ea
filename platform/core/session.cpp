// The end of the desktop session, as PM ends its applications at shutdown:
// each application window saves its state, then its thread's loop ends.
#include "core/queue.h"
#include "core/window_table.h"
#include "pm/driver.h"
#include "pm/pmwin.h"

using namespace pm::core;

namespace pm {

void EndSession() {
    std::vector<HWND> frames;
    {
        std::lock_guard lk(CoreMutex());
        for (HWND h : AllWindowHandles()) {
            Window* w = FindLocalWindow(h);
            if (w && !w->destroying && w->cls.predefined == 1 && w->parent == HWND_DESKTOP) {
                frames.push_back(h);
                // A message box open on the thread ends at the WM_QUIT
                // instead of waiting for an answer nobody will give.
                if (w->queue) w->queue->sessionEnding = true;
            }
        }
    }
    // Posted, not sent: any thread may end the session (a signal watcher
    // has no queue), and each client saves before its loop sees WM_QUIT.
    for (HWND frame : frames) {
        if (HWND client = WinWindowFromID(frame, FID_CLIENT)) {
            WinPostMsg(client, WM_SAVEAPPLICATION, nullptr, nullptr);
            WinPostMsg(client, WM_QUIT, nullptr, nullptr);
        }
    }
}

}  // namespace pm
