// Shared set-up for the window-manager core tests: a thread with a queue,
// a recording test class whose behaviour each test plugs in, a fake
// display driver and a watchdog for tests that wait.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/internal.h"
#include "pm/driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "support/message_log.h"
#include "support/watchdog.h"

namespace coretest {

using Handler = std::function<MRESULT(HWND, ULONG, MPARAM, MPARAM)>;

// Behaviour of "TestClient" windows: one handler for all, set by the test.
// Unhandled messages (a handler returning the marker) go to the default
// procedure.
inline std::mutex g_handlerMutex;
inline Handler g_handler;
inline MRESULT const kDefault = reinterpret_cast<MRESULT>(~std::uintptr_t{0});

inline MRESULT TestProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Handler h;
    {
        std::lock_guard lk(g_handlerMutex);
        h = g_handler;
    }
    if (h) {
        MRESULT r = h(hwnd, msg, mp1, mp2);
        if (r != kDefault) return r;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

inline void SetHandler(Handler h) {
    std::lock_guard lk(g_handlerMutex);
    g_handler = std::move(h);
}

using Watchdog = testsupport::Watchdog;

// Waits (without reading any queue) until pred holds, or fails.
inline bool SpinUntil(const std::function<bool()>& pred, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A driver without a display: counts wake-ups, answers message boxes with
// a scripted button and otherwise does nothing.
class FakeDriver : public pm::DisplayDriver {
public:
    std::atomic<int> wakes{0};
    std::atomic<int> waits{0};
    std::vector<HWND> created, destroyed;
    std::vector<std::pair<HWND, ULONG>> changed;
    std::vector<HWND> activated;
    HWND box = 0;
    ULONG boxAnswer = 0;  // 0: the driver cannot show boxes

    void WindowCreated(HWND hwnd) override { created.push_back(hwnd); }
    void WindowDestroyed(HWND hwnd) override { destroyed.push_back(hwnd); }
    void WindowChanged(HWND hwnd, ULONG changes) override { changed.emplace_back(hwnd, changes); }
    void Invalidate(HWND, const RECTL*) override {}
    void Activate(HWND hwnd) override { activated.push_back(hwnd); }
    void WaitForEvents(int timeoutMs) override {
        ++waits;
        // The "user" answers an open box on the first wait.
        if (box && boxAnswer) {
            WinPostMsg(box, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(boxAnswer)), nullptr);
            box = 0;
            return;
        }
        std::unique_lock lk(m_);
        auto woken = [this] { return pendingWake_; };
        if (timeoutMs < 0)
            cv_.wait(lk, woken);
        else
            cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), woken);
        pendingWake_ = false;
    }
    void Wake() override {
        ++wakes;
        std::lock_guard lk(m_);
        pendingWake_ = true;
        cv_.notify_all();
    }
    void SetPointer(HPOINTER) override {}
    POINTL PointerPos() override { return POINTL{12, 34}; }
    SIZEL ScreenSize() override { return SIZEL{1920, 1080}; }
    bool ShowMessageBox(HWND hwndBox) override {
        if (!boxAnswer) return false;
        box = hwndBox;
        return true;
    }
    bool ShowPopupMenu(HWND, LONG, LONG, ULONG) override { return false; }
    SIZEL DialogFontSize() override { return SIZEL{6, 12}; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool pendingWake_ = false;
};

inline constexpr const char* kClientClass = "TestClient";

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pmtest::Reset();
        SetHandler(nullptr);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, 0u);
        ASSERT_TRUE(WinRegisterClass(hab, kClientClass, TestProc, CS_SIZEREDRAW, 8));
    }
    void TearDown() override {
        pm::SetDisplayDriver(nullptr);
        SetHandler(nullptr);
        pmtest::Reset();
    }

    // A plain visible child of the test class.
    HWND Child(HWND parent, ULONG id, ULONG style = WS_VISIBLE, LONG x = 0, LONG y = 0, LONG cx = 10, LONG cy = 10) {
        return WinCreateWindow(parent, kClientClass, "", style, x, y, cx, cy, parent, HWND_TOP, id, nullptr, nullptr);
    }
    HWND StdWindow(HWND* client, ULONG flags = FCF_TITLEBAR | FCF_TASKLIST, ULONG style = 0) {
        return WinCreateStdWindow(HWND_DESKTOP, style, &flags, kClientClass, "Titel", 0, 0, 1, client);
    }

    HAB hab = 0;
    HMQ hmq = 0;
};

using msglog::Expected;
using msglog::kMp1;
using msglog::kMp2;
using msglog::kNoParams;
using msglog::kParams;
inline constexpr pmtest::Delivery kSent = pmtest::Delivery::Sent;
inline constexpr pmtest::Delivery kPosted = pmtest::Delivery::Posted;
inline constexpr pmtest::Delivery kDef = pmtest::Delivery::DefProc;

}  // namespace coretest
