#include "frame_peer.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

#include "coords.h"
#include "display_driver.h"
#include "fonts.h"
#include "frame_bounds.h"
#include "pointer_image.h"

namespace pmqt {

FramePeer::FramePeer(QtDriver* driver, const pm::driver::WindowInfo& info) : QWidget(nullptr), Peer(driver, info.hwnd) {
    // A frame's own surface shows only where no child covers it (a dialog).
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFont(DialogFont());
    ApplyFlags(info);
    setWindowTitle(QString::fromUtf8(info.text.c_str()));
    ApplyIcon(info.icon);
}

void FramePeer::ApplyFlags(const pm::driver::WindowInfo& info) {
    const ULONG fcf = info.frameFlags;
    const bool dialog = (fcf & FCF_DLGBORDER) || (info.style & FS_DLGBORDER);
    // Decorations are the window manager's; the creation flags say which
    // (a dialog: no minimise or maximise button).
    Qt::WindowFlags flags = dialog ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint;
    if ((fcf & FCF_TITLEBAR) || dialog) {
        flags |= Qt::WindowTitleHint;
    }
    if ((fcf & FCF_SYSMENU) || dialog) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (fcf & FCF_MINBUTTON) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (fcf & FCF_MAXBUTTON) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    sizable_ = (fcf & FCF_SIZEBORDER) != 0;
    dialog_ = dialog;
    if (windowFlags() != flags) {
        const bool visible = isVisible();
        setWindowFlags(flags);  // hides the window
        if (visible) {
            show();
        }
    }
}

void FramePeer::ApplyIcon(HPOINTER icon) {
    QIcon qicon = icon ? PointerIcon(icon) : QIcon();
    setWindowIcon(qicon);
}

void FramePeer::ApplyGeometry(const pm::driver::WindowInfo& info) {
    if (Driver()->SyncingFromQt(Window())) {
        return;  // the change came from the window system: it is there already
    }
    // A frame made visible with no size still needs a window to show.
    QRect r = DesktopToQt(info.x, info.y, std::max<LONG>(info.cx, 1), std::max<LONG>(info.cy, 1), QtDriver::Desktop());
    const QSize largest = LargestFrameSize();
    r.setSize(r.size().boundedTo(largest));
    requested_ = r;
    if (!sizable_) {
        setFixedSize(r.size());
    } else {
        // The window manager keeps the user's sizing between the frame's
        // smallest size and the largest (also its limit in WM_NORMAL_HINTS);
        // the program places it where it likes.
        const QSize least = MinimumTrackSize().boundedTo(r.size());
        if (minimumSize() != least) {
            setMinimumSize(least);
        }
        if (maximumSize() != largest) {
            setMaximumSize(largest);
        }
    }
    if (geometry() != r) {
        setGeometry(r);
    }
}

QSize FramePeer::MinimumTrackSize() {
    TRACKINFO track{};
    const HWND hwnd = Window();
    if (!hwnd || !LONGFROMMR(WinSendMsg(hwnd, WM_QUERYTRACKINFO, MPVOID, MPFROMP(&track)))) {
        return {0, 0};
    }
    return {std::max<int>(0, track.ptlMinTrackSize.x), std::max<int>(0, track.ptlMinTrackSize.y)};
}

void FramePeer::Changed(const pm::driver::WindowInfo& info, ULONG changes) {
    if (changes & pm::kChangedText) {
        setWindowTitle(QString::fromUtf8(info.text.c_str()));
    }
    if (changes & pm::kChangedIcon) {
        ApplyIcon(info.icon);
    }
    if (changes & pm::kChangedStyle) {
        ApplyFlags(info);
    }
    if ((changes & pm::kChangedVisibility) && info.visible && info.owner) {
        // An owned frame (a dialog) stays above its owner's window.
        if (QWidget* owner = Driver()->WidgetOf(info.owner)) {
            QWidget* top = owner->window();
            if (top != this && top->windowHandle()) {
                if (!windowHandle()) {
                    winId();  // the native window, so the hint is there before it is mapped
                }
                windowHandle()->setTransientParent(top->windowHandle());
            }
        }
    }
}

// Some window managers (openbox) give every window a minimise button,
// whatever it asked for, and minimise a dialog together with the window it
// belongs to, which hides the whole program. A dialog cannot be minimised:
// it comes straight back, and its owner with it.
void FramePeer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (dialog_ && event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) {
                setWindowState(windowState() & ~Qt::WindowMinimized);
            }
        });
    }
}

void FramePeer::closeEvent(QCloseEvent* event) {
    // The program decides: the window manager's (or the window list's)
    // close request becomes WM_CLOSE, which the frame hands to its client.
    event->ignore();
    if (HWND hwnd = Window()) {
        QtDriver::HandlerScope scope(Driver());
        pm::driver::RequestFrameClose(hwnd);
    }
}

void FramePeer::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    ReportGeometry();
}

void FramePeer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Another client (or a window manager that ignores the size hints) may
    // resize the window past its maximum: it goes back within it before
    // anything is drawn at that size or the core hears of it.
    if (sizable_ && maximumSize() != LargestFrameSize()) {
        setMaximumSize(LargestFrameSize());  // the screens changed
    }
    const QSize bounded = size().boundedTo(maximumSize());
    if (bounded != size()) {
        resize(bounded);
    }
    ReportGeometry();
}

// Qt keeps the place of the native window from the moment it reads the
// window system's report, and before it delivers the resize and move events
// that follow. The widget's own geometry follows those events one at a time,
// the size first: in between it holds the old corner with the new size, a
// place the window never had.
QRect FramePeer::ReportedGeometry() const {
    const QWindow* native = windowHandle();
    return native ? native->geometry() : geometry();
}

void FramePeer::ReportGeometry() {
    const HWND hwnd = Window();
    const QRect reported = ReportedGeometry();
    if (!hwnd || !isVisible() || reported == requested_ || Driver()->SyncingFromQt(hwnd)) {
        return;
    }
    // The user (through the window manager) moved or sized the window: the
    // core takes the new place as if the program had set it, so the client
    // gets its WM_SIZE.
    const PmRect pm = DesktopFromQt(reported, QtDriver::Desktop());
    requested_ = reported;
    pm::driver::WindowInfo info;
    if (pm::driver::QueryWindowInfo(hwnd, &info) && info.x == pm.x && info.y == pm.y && info.cx == pm.cx &&
        info.cy == pm.cy) {
        return;
    }
    QtDriver::HandlerScope scope(Driver());
    Driver()->SetSyncingFromQt(hwnd);
    WinSetWindowPos(hwnd, 0, pm.x, pm.y, pm.cx, pm.cy, SWP_MOVE | SWP_SIZE);
    Driver()->SetSyncingFromQt(0);
}

}  // namespace pmqt
