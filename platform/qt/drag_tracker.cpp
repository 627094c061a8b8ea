/*
 * Shows the images of a running drag at the pointer and turns Qt's input events into drag calls on
 * the core. The constructor sets the cursor, grabs mouse and keyboard and installs an
 * application-wide event filter. From then on eventFilter hands moves and the release to Report,
 * which moves the images, finds the container under the pointer and calls the core. The destructor
 * undoes the grab, cursor and filter, so the drag's input state lasts as long as the object.
 */
#include "drag_tracker.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "pm/driver.h"
#include "coords.h"
#include "display_driver.h"
#include "pm/pmdrag.h"
#include "pointer_image.h"

namespace pmqt {

namespace {

constexpr int kImageSize = 32;

}  // namespace

DragTracker::DragTracker(QtDriver* driver, HWND hwndSource, const std::vector<pm::DragImageView>& images)
    : driver_(driver) {
    for (const pm::DragImageView& view : images) {
        QPixmap pixmap = PointerPixmap(view.hImage, kImageSize);
        if (pixmap.isNull()) continue;
        // A window of its own that never takes input or focus, so the
        // pointer stays over what lies beneath it.
        auto label = std::make_unique<QLabel>();
        label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                              Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setPixmap(pixmap);
        label->resize(pixmap.size());
        if (!pixmap.mask().isNull()) label->setMask(pixmap.mask());
        images_.push_back(Image{std::move(label), view.cxOffset, view.cyOffset});
    }
    QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
    grabber_ = driver_->WidgetOf(hwndSource);
    if (grabber_) {
        grabber_->grabMouse();
        grabber_->grabKeyboard();
    }
    qApp->installEventFilter(this);
    // Placed before they are shown, so the images do not flash up somewhere else first.
    Follow(QCursor::pos());
    for (Image& image : images_) image.label->show();
}

DragTracker::~DragTracker() {
    qApp->removeEventFilter(this);
    // The QPointer turns null if the source widget is destroyed during the drag; then there is
    // nothing left to release.
    if (grabber_) {
        grabber_->releaseKeyboard();
        grabber_->releaseMouse();
    }
    QGuiApplication::restoreOverrideCursor();
}

void DragTracker::ShowReply(USHORT reply) {
    // This replaces the cursor the constructor pushed and does not push another, so the single
    // restore in the destructor is enough.
    QGuiApplication::changeOverrideCursor(reply == DOR_DROP ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void DragTracker::Follow(const QPoint& global) {
    // An image's lower-left corner lies at (cxOffset, cyOffset) from the
    // pointer, y upwards.
    for (Image& image : images_) {
        const int height = image.label->height();
        // With the pointer at y 500, cyOffset -16 and height 32, the top is 500 + 16 - 32 + 1 =
        // 485. The bottom row is then 516, 16 below the pointer.
        image.label->move(global.x() + image.cxOffset, global.y() - image.cyOffset - height + 1);
    }
}

void DragTracker::Report(const QPoint& global, bool release) {
    Follow(global);
    POINTL at{};
    HWND over = driver_->ContainerUnder(global, &at);
    // Over no container the point is the pointer's place in desktop coordinates, and the core gets
    // window 0 with it.
    if (over == 0) at = DesktopPointFromQt(global, QtDriver::Desktop());
    QtDriver::HandlerScope scope(driver_);
    if (release) {
        pm::driver::DragReleased(over, at);
    } else {
        pm::driver::DragPointerMoved(over, at);
    }
}

bool DragTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        Report(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), false);
        return true;
    case QEvent::MouseButtonRelease:
        Report(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), true);
        return true;
    // Swallowed, so that clicks, the wheel and keys do not work the widgets while the drag runs.
    // Events not listed here, such as painting and timers, go on as usual.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            QtDriver::HandlerScope scope(driver_);
            pm::driver::DragCancelled();
        }
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

}  // namespace pmqt
