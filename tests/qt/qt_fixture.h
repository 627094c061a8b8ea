// Shared set-up of the display driver's tests: one QApplication on the
// offscreen platform for the whole run, the driver installed for each test,
// a recording window class and a watchdog for everything that waits.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/resources/register_resources.h"
#include "support/watchdog.h"

namespace qttest {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "qt_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

inline ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Tests with a display wait longer.
class Watchdog : public testsupport::Watchdog {
public:
    explicit Watchdog(const char* what, int seconds = 30) : testsupport::Watchdog(what, seconds) {}
};

// What the recording windows received, in order.
struct Received {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    USHORT code() const { return SHORT2FROMMP(mp1); }
};

inline std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

// Notification records die with the message; the log keeps their record.
struct Notification {
    USHORT code;
    PRECORDCORE record;
};
inline std::vector<Notification>& Notifications() {
    static std::vector<Notification> notes;
    return notes;
}

inline MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Log().push_back({hwnd, msg, mp1, mp2});
    if (msg == WM_CONTROL) {
        const USHORT code = SHORT2FROMMP(mp1);
        PRECORDCORE record = nullptr;
        switch (code) {
        case CN_EMPHASIS:
            record = static_cast<NOTIFYRECORDEMPHASIS*>(mp2)->pRecord;
            break;
        case CN_ENTER:
            record = static_cast<NOTIFYRECORDENTER*>(mp2)->pRecord;
            break;
        case CN_INITDRAG:
            record = static_cast<CNRDRAGINIT*>(mp2)->pRecord;
            break;
        case CN_CONTEXTMENU:
            record = static_cast<PRECORDCORE>(mp2);
            break;
        default:
            break;
        }
        Notifications().push_back({code, record});
        return nullptr;
    }
    if (msg == WM_CLOSE || msg == WM_SAVEAPPLICATION) {
        return nullptr;  // the program decides; here nothing happens
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

inline constexpr const char* kRecordingClass = "QtTestClient";

// Counts what Qt delivers, timer ticks aside.
class EventCounter : public QObject {
public:
    int delivered = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer) ++delivered;
        return QObject::eventFilter(watched, event);
    }
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        pmtest::Reset();
        Log().clear();
        Notifications().clear();
        std::string error;
        ASSERT_TRUE(pmqt::InstallDriver(argc_, argv_, &error)) << error;
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        ASSERT_NE(hmq_, 0u);
        RegisterTaskwartResources();
        ASSERT_TRUE(WinRegisterClass(hab_, kRecordingClass, RecordingProc, CS_SIZEREDRAW, 0));
    }
    void TearDown() override {
        pmtest::Reset();
        pmqt::RemoveDriver();
        QCoreApplication::processEvents();
    }

    // Dispatches the thread's messages and Qt's events until pred holds.
    static bool PumpUntil(const std::function<bool()>& pred, ULONG ms = 5000) { return pmtest::PumpUntil(pred, ms); }
    // Dispatches for a while, then until the display is quiet. A click hits
    // only what was on the screen when the loop last waited, and on a slow
    // machine 50 ms can pass before a repaint was even delivered: the
    // geometry a test reads afterwards must be what a user would have seen.
    static void Pump() {
        pmtest::PumpUntil([] { return false; }, 50);
        Settle();
    }

    // Rounds of the thread's messages and one wait of the loop, until two
    // rounds in a row dispatched nothing and delivered nothing but timer
    // ticks: the last wait then blocked after the last paint.
    static void Settle() {
        EventCounter counter;
        qApp->installEventFilter(&counter);
        int quiet = 0;
        for (int round = 0; round < 200 && quiet < 2; ++round) {
            counter.delivered = 0;
            const int dispatched = pmtest::PumpMessages();
            pmtest::WaitOnce(10);
            quiet = dispatched == 0 && counter.delivered == 0 ? quiet + 1 : 0;
        }
        qApp->removeEventFilter(&counter);
    }

    static int Count(HWND hwnd, ULONG msg) {
        int n = 0;
        for (const Received& r : Log()) {
            n += (r.hwnd == hwnd && r.msg == msg) ? 1 : 0;
        }
        return n;
    }

    // A frame with a recording client.
    HWND Frame(HWND* client, ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_TASKLIST,
               const char* title = "Taskwart") {
        return WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kRecordingClass, title, 0, 0, 1, client);
    }

    static QRect Desktop() {
        SIZEL s{};
        s.cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
        s.cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        return QRect(0, 0, s.cx, s.cy);
    }

    int argc_ = 1;
    char name_[9] = "qt_tests";
    char* argv_[2] = {name_, nullptr};
    HAB hab_ = 0;
    HMQ hmq_ = 0;
};

// Whether anything but the background colour lies inside the rectangle.
inline bool DrawnIn(const QImage& image, const QRect& area, QRgb background) {
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace qttest
