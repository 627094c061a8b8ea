/*
 * Keeps the core's list of this program's native windows in step with Qt's. An application-wide
 * event filter sees platform surfaces being created and destroyed, and Surface turns these events
 * into calls that add or remove a window id. The reported_ table remembers what was added, so that
 * each id can be withdrawn later.
 */
#include "own_windows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include "pm/driver.h"

namespace pmqt {
namespace {

// Watches every window's native surface come and go (an application-wide
// event filter sees the surface events of all of them).
class OwnWindowReporter final : public QObject {
public:
    explicit OwnWindowReporter(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    ~OwnWindowReporter() override {
        qApp->removeEventFilter(this);
        // Iterating a QHash yields its values, here the ids still reported when the context goes.
        for (WId id : std::as_const(reported_)) pm::RemoveOwnNativeWindow(id);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface) {
            if (auto* window = qobject_cast<QWindow*>(watched)) {
                Surface(window, static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType());
            }
        }
        // The event is only observed; the base class returns false and it goes on to its receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    void Surface(QWindow* window, QPlatformSurfaceEvent::SurfaceEventType type) {
        if (type == QPlatformSurfaceEvent::SurfaceCreated) {
            if (!window->isTopLevel()) {
                return;
            }
            const WId id = window->winId();
            // The id is stored so that the removal need not ask a window whose surface is going
            // away.
            reported_.insert(window, id);
            pm::AddOwnNativeWindow(id);
        } else if (auto it = reported_.find(window); it != reported_.end()) {
            pm::RemoveOwnNativeWindow(it.value());
            reported_.erase(it);
        }
    }

    QHash<QWindow*, WId> reported_;
};

}  // namespace

void ReportOwnWindows(QObject* context) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // No pointer is kept: context is the parent and deletes the reporter.
        new OwnWindowReporter(context);
    }
}

}  // namespace pmqt
