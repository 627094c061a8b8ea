// The end of the desktop session, as PM ends its applications at shutdown:
// each application window saves its state, then its thread's loop ends. An
// end asked for before any frame exists is kept for the first frame.
#include "pm/session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "core/internal.h"
#include "core/queue.h"
#include "core/window_table.h"
#include "pm/driver.h"
#include "pm/pmwin.h"

using namespace pm::core;

namespace {

struct Frame {
    HWND frame;
    HWND client;
};

// Guarded by CoreMutex.
bool g_endPending = false;

std::atomic<pm::EndSaver> g_saver{nullptr};
std::timed_mutex g_saving;

// The client of a frame, or 0. CoreMutex held.
HWND ClientLocked(const Window& frame) {
    for (HWND kid : frame.children) {
        const Window* w = FindLocalWindow(kid);
        if (w && w->id == FID_CLIENT) return kid;
    }
    return 0;
}

// Top-level frames with a client, marking their queues. CoreMutex held.
std::vector<Frame> FramesToEndLocked() {
    std::vector<Frame> frames;
    for (HWND h : AllWindowHandles()) {
        Window* w = FindLocalWindow(h);
        if (w && !w->destroying && w->cls.predefined == pm::kFrameClass && w->parent == HWND_DESKTOP) {
            const HWND client = ClientLocked(*w);
            if (!client) continue;
            frames.push_back(Frame{h, client});
            // A message box open on the thread ends at the WM_QUIT
            // instead of waiting for an answer nobody will give.
            if (w->queue) w->queue->sessionEnding = true;
        }
    }
    return frames;
}

// Posted, not sent: any thread may end the session (a signal watcher has
// no queue), and each client saves before its loop sees WM_QUIT.
void TellToEnd(const std::vector<Frame>& frames) {
    for (const Frame& f : frames) {
        WinPostMsg(f.client, WM_SAVEAPPLICATION, nullptr, nullptr);
        WinPostMsg(f.client, WM_QUIT, nullptr, nullptr);
    }
}

void HookReset() {
    static std::once_flag hooked;
    std::call_once(hooked, [] {
        pm::internal::AddResetHook([] {
            std::lock_guard lk(CoreMutex());
            g_endPending = false;
        });
    });
}

}  // namespace

namespace pm {

void EndSession() {
    HookReset();
    std::vector<Frame> frames;
    {
        std::lock_guard lk(CoreMutex());
        frames = FramesToEndLocked();
        // Nobody to tell yet: the first frame to get its client hears of it.
        if (frames.empty()) g_endPending = true;
    }
    TellToEnd(frames);
}

void SetEndSaver(EndSaver saver) { g_saver.store(saver); }

EndSave SaveForEnd() {
    std::lock_guard lk(g_saving);
    const EndSaver saver = g_saver.load();
    if (!saver) return EndSave::NoSaver;
    return saver() ? EndSave::Saved : EndSave::Nothing;
}

void ExitAfterSaving(int code, int waitMs) {
    // Held until the end: no save begins after this one is let through.
    [[maybe_unused]] const bool idle = g_saving.try_lock_for(std::chrono::milliseconds(waitMs));
    ::_exit(code);
}

}  // namespace pm

namespace pm::internal {

void EndSessionIfPending(HWND frame) {
    std::vector<Frame> frames;
    {
        std::lock_guard lk(CoreMutex());
        if (!g_endPending) return;
        Window* w = FindLocalWindow(frame);
        if (!w || w->destroying) return;
        const HWND client = ClientLocked(*w);
        if (!client) return;
        g_endPending = false;
        if (w->queue) w->queue->sessionEnding = true;
        frames.push_back(Frame{frame, client});
    }
    TellToEnd(frames);
}

}  // namespace pm::internal
