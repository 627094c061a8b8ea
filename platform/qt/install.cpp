// Installing and removing the driver.
#include <QApplication>
#include <cstdlib>

#include "accessible_factory.h"
#include "pm/driver.h"
#include "display_driver.h"
#include "display_loss.h"
#include "display_probe.h"
#include "fonts.h"
#include "help_window.h"
#include "loop_monitor.h"
#include "pointer_image.h"
#include "qt_driver.h"

namespace pmqt {

namespace {

QtDriver* g_driver = nullptr;
// Set only when InstallDriver created the application itself. One that existed before stays null
// here, and RemoveDriver leaves it alone.
QApplication* g_ownedApp = nullptr;

}  // namespace

QtDriver* CurrentQtDriver() { return g_driver; }

bool InstallDriver(int& argc, char** argv, std::string* error) {
    std::string why;
    if (g_driver) {
        return true;
    }
    if (!QCoreApplication::instance()) {
        std::string platform;
        if (!ChoosePlatform(&platform, &why)) {
            if (error) {
                *error = why;
            }
            return false;
        }
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        // QApplication keeps referring to argc and argv, so the caller's variables must outlive
        // it.
        g_ownedApp = new QApplication(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (error) {
            *error = "es gibt schon eine Qt-Anwendung ohne Widgets";
        }
        return false;
    }
    // Otherwise Qt would quit by itself when the last window closes.
    qApp->setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
    InstallAccessibleFactory();
    g_driver = new QtDriver;
    pm::SetDisplayDriver(g_driver);
    pm::driver::SetHelpViewer(&ShowHelpPanel);
    StartLoopMonitor(std::getenv("TASKWART_LOOP_REPORT"));  // benchmarks only
    return true;
}

void RemoveDriver() {
    if (!g_driver) {
        return;
    }
    // The order matters: the core lets go of the help viewer and the driver before the driver is
    // deleted, and the application goes last, because widgets and pixmaps must not outlive it.
    // Both pointers end up null, so a second call returns at once and InstallDriver can start
    // afresh.
    StopLoopMonitor();
    StopWatchingDisplay();
    pm::driver::SetHelpViewer(nullptr);
    pm::SetDisplayDriver(nullptr);
    CloseHelpWindow();
    delete g_driver;
    g_driver = nullptr;
    ClearPointerImages();
    delete g_ownedApp;
    g_ownedApp = nullptr;
}

QWidget* PeerWidget(HWND hwnd) { return g_driver ? g_driver->WidgetOf(hwnd) : nullptr; }

}  // namespace pmqt
