/*
 * Gives the core one rectangle per screen, rebuilt from scratch at the start and at each screen
 * signal, so no list has to be kept in step.
 */
#include "work_areas.h"

#include <QGuiApplication>
#include <QScreen>

#include "coords.h"
#include "pm/driver.h"

namespace pmqt {
namespace {

void Publish() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        pm::PublishWorkAreas({});
        return;
    }
    const QRect desktop = primary->virtualGeometry();
    std::vector<RECTL> areas;
    for (QScreen* screen : QGuiApplication::screens()) {
        const PmRect r = DesktopFromQt(screen->availableGeometry(), desktop);
        // Position and size become two corners: x 100 with cx 800 gives 100 and 900.
        areas.push_back(RECTL{r.x, r.y, r.x + r.cx, r.y + r.cy});
    }
    pm::PublishWorkAreas(std::move(areas));
}

void Watch(QObject* context, QScreen* screen) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, context, &Publish);
    QObject::connect(screen, &QScreen::virtualGeometryChanged, context, &Publish);
}

}  // namespace

void WatchWorkAreas(QObject* context) {
    for (QScreen* screen : QGuiApplication::screens()) Watch(context, screen);
    // A screen added later needs its own connections, or its changes would go unnoticed.
    QObject::connect(qApp, &QGuiApplication::screenAdded, context, [context](QScreen* screen) {
        Watch(context, screen);
        Publish();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, context, [] { Publish(); });
    // Connected without a receiver, so it still runs while the context is being destroyed and
    // leaves the core an empty list.
    QObject::connect(context, &QObject::destroyed, [] { pm::PublishWorkAreas({}); });
    Publish();
}

}  // namespace pmqt
