/*
 * Keeps a Qt widget, the peer, for the core's windows and carries changes both ways between them.
 * The core reports a window's creation, change and end; each report looks the peer up by its
 * handle, reads the window's current state from the core and applies it to the widget. Widgets are
 * not deleted on the spot but collected in a graveyard, which is emptied when neither a wait nor a
 * handler is running, as the two depth counters tell. The core's loop sleeps in WaitForEvents,
 * where Qt's events are handled, and Wake ends that sleep. Message boxes, popup menus and the drag
 * are kept apart from the peers.
 */
#include "display_driver.h"
#include "display_loss.h"
#include "own_windows.h"
#include "work_areas.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSessionManager>
#include <QThread>
#include <algorithm>

#include "container_peer.h"
#include "control_peers.h"
#include "dialog_input.h"
#include "drag_tracker.h"
#include "coords.h"
#include "fonts.h"
#include "frame_peer.h"
#include "message_box.h"
#include "peer.h"
#include "popup_menu.h"
#include "wm_protocols_filter.h"

namespace pmqt {

using pm::driver::WindowInfo;

namespace {

using pm::kButtonClass;
using pm::kContainerClass;
using pm::kEntryFieldClass;
using pm::kFrameClass;
using pm::kMenuClass;
using pm::kSpinButtonClass;
using pm::kTitleBarClass;

// The peer of a standard control: Qt's own widget where there is one.
Peer* NewControlPeer(QtDriver* driver, const WindowInfo& info, QWidget* parent) {
    switch (info.predefinedClass) {
    case kButtonClass:
        // The low four bits of the style select the kind of button; the higher bits are flags and
        // must be masked off before the comparison. Kinds other than the auto radio button become
        // push buttons.
        if ((info.style & 0x0F) == BS_AUTORADIOBUTTON) {
            return new RadioButtonPeer(driver, info.hwnd, parent);
        }
        return new PushButtonPeer(driver, info.hwnd, parent);
    case kEntryFieldClass:
        return new EntryFieldPeer(driver, info.hwnd, parent);
    case kSpinButtonClass:
        return new SpinButtonPeer(driver, info.hwnd, parent);
    default:
        return new StaticPeer(driver, info.hwnd, parent);
    }
}

// Frame controls: the window manager draws them.
bool IsFrameControl(ULONG id) { return id == FID_SYSMENU || id == FID_TITLEBAR || id == FID_MINMAX || id == FID_MENU; }

}  // namespace

// ---- handler scope ------------------------------------------------------------------

QtDriver::HandlerScope::HandlerScope(QtDriver* driver) : driver_(driver) {
    // A null driver is accepted and makes the scope do nothing. Scopes may nest, which is why this
    // is a count and not a flag.
    if (driver_) {
        ++driver_->handlerDepth_;
    }
}

QtDriver::HandlerScope::~HandlerScope() {
    // Nothing is deleted here: Qt still uses the widget whose handler ends.
    if (driver_) {
        --driver_->handlerDepth_;
    }
}

// ---- construction ----------------------------------------------------------------------

QtDriver::QtDriver() {
    // The driver must be built on the thread that runs Qt's loop, after the QApplication exists:
    // the dispatcher taken here is the one Wake() rouses. It is stored atomically because Wake()
    // may read it from another thread.
    dispatcher_.store(QAbstractEventDispatcher::instance(QThread::currentThread()));
    qApp->installEventFilter(this);
    // The direct connection runs SaveApplication inside the signal, so the clients have been told
    // to save before the session manager's request returns.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &QtDriver::SaveApplication, Qt::DirectConnection);
    WatchWorkAreas(this);
    ReportOwnWindows(this);
    wmProtocols_ = std::make_unique<WmProtocolsFilter>(this);
}

QtDriver::~QtDriver() {
    // The helpers that were given this driver go first, while the peers and maps still exist. The
    // event filter is removed before widgets are deleted, so that the events of their deletion no
    // longer enter the driver.
    wmProtocols_.reset();
    drag_.reset();
    qApp->removeEventFilter(this);
    RestorePointer();
    for (auto& menu : menus_) {
        menu->Abandon();
    }
    menus_.clear();
    for (auto& box : boxes_) {
        delete box.data();
    }
    boxes_.clear();
    // Top-level peers take their children along.
    for (auto it = widgets_.begin(); it != widgets_.end(); ++it) {
        // Deleting a top-level widget also deletes its child widgets and clears their guards. The
        // second loop then meets null for those, where delete does nothing, and removes what had
        // no top-level peer above it.
        if (it.value() && it.value()->isWindow()) {
            delete it.value().data();
        }
    }
    for (auto it = widgets_.begin(); it != widgets_.end(); ++it) {
        delete it.value().data();
    }
    widgets_.clear();
    peers_.clear();
    FlushGraveyard();
}

// ---- peers ------------------------------------------------------------------------------

Peer* QtDriver::PeerOf(HWND hwnd) const {
    auto it = peers_.find(hwnd);
    if (it == peers_.end()) {
        return nullptr;
    }
    // A peer deleted along with its parent widget counts as gone.
    auto w = widgets_.find(hwnd);
    return (w != widgets_.end() && w.value()) ? it.value() : nullptr;
}

QWidget* QtDriver::WidgetOf(HWND hwnd) const {
    // A message box is looked up first because its window has no peer: ShowMessageBox removes the
    // one it had. Callers such as Activate thus reach the dialog in the same way as a peer's
    // widget.
    if (auto it = boxes_.find(hwnd); it != boxes_.end() && it.value()) {
        return it.value().data();
    }
    Peer* peer = PeerOf(hwnd);
    return peer ? peer->Widget() : nullptr;
}

QRect QtDriver::Desktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a fixed size stands in, so the coordinate flips still have a desktop height
    // to count from.
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

bool QtDriver::InputAllowed(HWND hwnd) {
    // One disabled ancestor is enough to refuse input. The walk ends at the desktop or the object
    // window, which are not tested themselves; a handle of 0 gives true.
    for (HWND h = hwnd; h && h != HWND_DESKTOP && h != HWND_OBJECT; h = WinQueryWindow(h, QW_PARENT)) {
        if (!WinIsWindowEnabled(h)) {
            return false;
        }
    }
    return true;
}

void QtDriver::WindowCreated(HWND hwnd) {
    WindowInfo info;
    // A window that already has a peer is left alone, so a repeated report creates no second
    // widget.
    if (PeerOf(hwnd) || !pm::driver::QueryWindowInfo(hwnd, &info)) {
        return;
    }
    CreatePeer(info);
}

void QtDriver::CreatePeer(const WindowInfo& info) {
    const ULONG cls = info.predefinedClass;
    if (cls == kMenuClass || cls == kTitleBarClass || cls == pm::driver::kMessageBoxClass) {
        return;  // shown by ShowPopupMenu and ShowMessageBox, or by the window manager
    }
    Peer* peer = nullptr;
    // The parent decides the kind of peer: a child of the desktop becomes a top-level Qt window,
    // any other window becomes a child widget of its parent's peer. Parents must therefore be
    // reported before their children.
    if (info.parent == HWND_DESKTOP) {
        if (cls == kFrameClass) {
            peer = new FramePeer(this, info);
        } else {
            // A bare top-level window: no decorations.
            auto* client = new ClientPeer(this, info.hwnd, nullptr);
            client->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
            peer = client;
        }
    } else {
        Peer* parent = PeerOf(info.parent);
        if (!parent) {
            return;  // object windows and the children of windows not shown
        }
        WindowInfo parentInfo;
        // The id counts as a frame control only below a frame. The same id under another parent is
        // an ordinary child and gets its peer.
        if (pm::driver::QueryWindowInfo(info.parent, &parentInfo) && parentInfo.predefinedClass == kFrameClass &&
            IsFrameControl(info.id)) {
            return;
        }
        QWidget* parentWidget = parent->Widget();
        // A scroll area shows its content on the viewport, so child widgets belong there and not
        // on the area itself.
        if (auto* area = dynamic_cast<QAbstractScrollArea*>(parentWidget)) {
            parentWidget = area->viewport();
        }
        if (cls == kContainerClass) {
            peer = new ContainerPeer(this, info.hwnd, parentWidget);
        } else if (cls == 0 || cls == kFrameClass) {
            peer = new ClientPeer(this, info.hwnd, parentWidget);
        } else {
            peer = NewControlPeer(this, info, parentWidget);
        }
    }
    // Both maps are filled together and before the first update, since PeerOf needs an entry in
    // each and the steps below may lead back to a lookup.
    peers_.insert(info.hwnd, peer);
    widgets_.insert(info.hwnd, QPointer<QWidget>(peer->Widget()));
    Place(peer, info);
    // All change bits are set, so the new peer takes over the whole state at once. It is made
    // visible last, when place and content are already right.
    peer->Changed(info, ~ULONG{0});
    peer->Widget()->setVisible(info.visible);
}

void QtDriver::Place(Peer* peer, const WindowInfo& info) {
    QWidget* w = peer->Widget();
    // The height is remembered because WindowChanged compares it with the next one to see whether
    // the children must move.
    peer->SetPmHeight(info.cy);
    if (auto* frame = dynamic_cast<FramePeer*>(peer)) {
        frame->ApplyGeometry(info);
        return;
    }
    QRect r;
    if (w->isWindow()) {
        r = DesktopToQt(info.x, info.y, info.cx, info.cy, Desktop());
    } else {
        // The parent's height from the core: its peer may not have been
        // resized yet (a frame sizes its client before it is told).
        WindowInfo parent;
        const LONG parentHeight =
            pm::driver::QueryWindowInfo(info.parent, &parent) ? parent.cy : w->parentWidget()->height();
        // With a parent 200 high, a child at y 10 and 30 high gets the top 200 - (10 + 30) = 160
        // and covers the Qt rows 160 to 189.
        r = ToQtRect(info.x, info.y, info.cx, info.cy, parentHeight);
    }
    if (w->geometry() != r) {
        w->setGeometry(r);
    }
}

void QtDriver::PlaceChildren(HWND hwnd) {
    for (HWND child : pm::driver::ChildWindows(hwnd)) {
        WindowInfo info;
        // Children without a peer, such as a frame's title bar, are passed over. Grandchildren
        // need no visit: their place depends on the height of their own parent, which has not
        // changed here.
        if (Peer* peer = PeerOf(child); peer && pm::driver::QueryWindowInfo(child, &info)) {
            Place(peer, info);
        }
    }
}

void QtDriver::Restack(HWND parent) {
    const std::vector<HWND> children = pm::driver::ChildWindows(parent);
    if (parent == HWND_DESKTOP) {
        // The list runs from bottom to top, so the last entry is the topmost window. Only that one
        // is raised; the order of the other top-level windows stays with the window manager.
        if (!children.empty()) {
            if (QWidget* top = WidgetOf(children.back()); top && top->isVisible()) {
                top->raise();
            }
        }
        return;
    }
    for (HWND child : children) {  // bottom to top
        if (QWidget* w = WidgetOf(child)) {
            // Each raise puts the widget above all its siblings, so going from bottom to top ends
            // in the core's order.
            w->raise();
        }
    }
}

void QtDriver::WindowDestroyed(HWND hwnd) {
    if (auto it = boxes_.find(hwnd); it != boxes_.end()) {
        MessageBoxClosed(hwnd);
    }
    for (auto& menu : menus_) {
        // The menu is only abandoned here. The object stays in menus_ until FlushGraveyard removes
        // those that have ended.
        if (menu->Menu() == hwnd && !menu->Ended()) {
            menu->Abandon();
        }
    }
    // The entries leave the maps before the peer is detached and hidden, so a lookup made by an
    // event of these steps no longer finds the dying window.
    Peer* peer = peers_.take(hwnd);
    QPointer<QWidget> widget = widgets_.take(hwnd);
    if (!peer || !widget) {
        return;
    }
    peer->Detach();
    widget->hide();
    graveyard_.push_back(widget);
    // Inside a wait or a handler the widget may still be in use further up the call stack. It then
    // stays hidden in the graveyard until a later flush, at the latest the one that starts the
    // next outermost wait or the driver's end.
    if (waitDepth_ == 0 && handlerDepth_ == 0) {
        FlushGraveyard();
    }
}

void QtDriver::Bury(Peer* peer) {
    peer->Detach();
    graveyard_.emplace_back(peer->Widget());
}

void QtDriver::FlushGraveyard() {
    std::vector<QPointer<QWidget>> dead;
    // The list is swapped out first: deleting a widget can run code that buries another, and that
    // must not change the vector being walked.
    dead.swap(graveyard_);
    // Children first is not needed: deleting a parent deletes its children
    // and clears their guards.
    for (auto& w : dead) {
        delete w.data();
    }
    menus_.erase(std::remove_if(menus_.begin(), menus_.end(), [](const auto& m) { return m->Ended(); }), menus_.end());
}

void QtDriver::WindowChanged(HWND hwnd, ULONG changes) {
    Peer* peer = PeerOf(hwnd);
    WindowInfo info;
    if (!peer || !pm::driver::QueryWindowInfo(hwnd, &info)) {
        return;
    }
    if (changes & pm::kChangedPos) {
        // The old height must be read before Place() overwrites it.
        const LONG oldHeight = peer->PmHeight();
        Place(peer, info);
        // The platform counts y from the bottom edge and Qt from the top. If the parent grows from
        // 200 to 250, a child at y 10 and 30 high keeps its platform place but moves from Qt row
        // 160 to 210.
        if (oldHeight != info.cy) {
            PlaceChildren(hwnd);  // their Qt position counts from the top edge
        }
    }
    if (changes & pm::kChangedZOrder) {
        Restack(info.parent);
    }
    // The peer takes its new state before it is shown and before it gets the focus, so neither
    // step works on old content.
    peer->Changed(info, changes);
    if (changes & pm::kChangedVisibility) {
        peer->Widget()->setVisible(info.visible);
    }
    // On this focus reason Qt's line edit selects its whole text, as it does when the user tabs
    // into the field.
    if (changes & pm::kChangedFocus) {
        peer->Widget()->setFocus(Qt::TabFocusReason);
    }
}

void QtDriver::Invalidate(HWND hwnd, const RECTL* rect) {
    if (Peer* peer = PeerOf(hwnd)) {
        peer->Invalidate(rect);
    }
}

void QtDriver::ContainerRecordsChanged(HWND hwnd, pm::CnrChange what, std::span<RECORDCORE* const> records) {
    // This comes before the test for an assistive tool, whose early return would otherwise skip
    // it.
    if (what == pm::CnrChange::Removing) {
        // A record leaving the list is no target for a click, even while the
        // screen still shows it.
        if (auto* peer = dynamic_cast<ContainerPeer*>(PeerOf(hwnd))) {
            peer->ForgetShown(records);
        }
    }
    // No assistive tool: a refresh must not pay for one.
    if (!AccessibleRecords::Wanted()) {
        AccessibleRecords::Missed();
        return;
    }
    if (auto* peer = dynamic_cast<ContainerPeer*>(PeerOf(hwnd))) {
        peer->RecordsChanged(what, records);
    }
}

bool QtDriver::RecordShownAt(HWND hwnd, const RECORDCORE* record, POINTL windowPoint) {
    auto* peer = dynamic_cast<ContainerPeer*>(PeerOf(hwnd));
    return peer != nullptr && peer->ShownAt(record, windowPoint);
}

void QtDriver::Activate(HWND hwnd) {
    if (QWidget* w = WidgetOf(hwnd)) {
        QWidget* top = w->window();
        if (top->isVisible()) {
            top->raise();
            top->activateWindow();
        }
    }
}

// ---- loop integration ---------------------------------------------------------------------

void QtDriver::WaitForEvents(int timeoutMs) {
    // Only the outermost wait, entered outside any handler, may delete widgets. A nested wait,
    // such as a modal loop started from a handler, leaves them for later.
    if (waitDepth_ == 0 && handlerDepth_ == 0) {
        FlushGraveyard();
    }
    if (!watchingDisplay_) {
        WatchForDisplayLoss();
        watchingDisplay_ = true;
    }
    ++waitDepth_;
    if (timeoutMs == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        // Blocks until at least one event was handled: input, a Wake(), the
        // time-out timer or anything else Qt must do. A spurious return is
        // harmless; the core looks at its queue and waits again.
        QTimer timeout;
        timeout.setSingleShot(true);
        timeout.setTimerType(Qt::PreciseTimer);
        // A time-out of 0 has been handled above as a poll. A negative one starts no timer, so the
        // wait lasts until some other event arrives.
        if (timeoutMs > 0) {
            timeout.start(timeoutMs);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    --waitDepth_;
    EndIfDisplayLost();
}

void QtDriver::Wake() {
    if (QAbstractEventDispatcher* d = dispatcher_.load()) {
        d->wakeUp();  // thread-safe; a wake-up before the wait is not lost
    }
}

// ---- pointer and screen ----------------------------------------------------------------------

void QtDriver::SetPointer(HPOINTER hptr) {
    if (pm::driver::QuerySystemPointerId(hptr) == SPTR_WAIT) {
        // Qt keeps override cursors on a stack. The flag allows one push at a time, so the single
        // restore in RestorePointer() brings the normal cursor back.
        if (!waitCursor_) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            waitCursor_ = true;
        }
        // The position is renewed on every request, so the arrow returns only after a move away
        // from where the pointer was at the latest one.
        waitCursorPos_ = QCursor::pos();
    } else {
        RestorePointer();
    }
}

void QtDriver::RestorePointer() {
    if (waitCursor_) {
        QGuiApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
}

bool QtDriver::eventFilter(QObject* watched, QEvent* event) {
    // The session manager's "die" reaches the application as a Quit event:
    // the session ends as PM ends it, through each program's own shutdown.
    if (watched == qApp && event->type() == QEvent::Quit) {
        pm::EndSession();
        return true;
    }
    if (HandleDialogInput(this, watched, event)) {
        return true;
    }
    // As the default window procedure does for a mouse move: the pointer
    // becomes the arrow again once the user moves the mouse.
    if (waitCursor_ && event->type() == QEvent::MouseMove && event->spontaneous()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->globalPosition().toPoint() != waitCursorPos_) {
            WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
            RestorePointer();
        }
    }
    return QObject::eventFilter(watched, event);
}

POINTL QtDriver::PointerPos() { return DesktopPointFromQt(QCursor::pos(), Desktop()); }

SIZEL QtDriver::ScreenSize() {
    const QRect d = Desktop();
    return SIZEL{d.width(), d.height()};
}

SIZEL QtDriver::DialogFontSize() {
    QFontMetrics fm(DialogFont());
    return SIZEL{fm.averageCharWidth(), fm.height()};
}

// ---- modal and popup interaction -------------------------------------------------------------

bool QtDriver::ShowMessageBox(HWND hwndBox) {
    pm::driver::MessageBoxInfo info;
    if (!pm::driver::QueryMessageBox(hwndBox, &info)) {
        return false;
    }
    if (Peer* peer = PeerOf(hwndBox)) {
        Bury(peer);  // the dialog shows the box; no second window for it
        // With the peer's entries gone, the later end of the window is handled through boxes_
        // alone.
        peers_.remove(hwndBox);
        widgets_.remove(hwndBox);
    }
    QWidget* owner = info.owner ? WidgetOf(info.owner) : nullptr;
    auto* box = new MessageBoxDialog(hwndBox, info, owner ? owner->window() : nullptr);
    boxes_.insert(hwndBox, QPointer<MessageBoxDialog>(box));
    box->show();
    box->raise();
    box->activateWindow();
    return true;
}

void QtDriver::MessageBoxClosed(HWND hwndBox) {
    // Taking the entry out first makes a second call harmless: it finds a null pointer and does
    // nothing.
    QPointer<MessageBoxDialog> box = boxes_.take(hwndBox);
    if (box) {
        box->hide();
        graveyard_.emplace_back(box.data());
        if (waitDepth_ == 0 && handlerDepth_ == 0) {
            FlushGraveyard();
        }
    }
}

bool QtDriver::ShowPopupMenu(HWND hwndMenu, LONG x, LONG y, ULONG /*flags*/) {
    // A menu is open once at most: an earlier showing of the same window is abandoned before the
    // new one is built.
    for (auto& open : menus_) {
        if (open->Menu() == hwndMenu && !open->Ended()) {
            open->Abandon();
        }
    }
    auto menu = std::make_unique<PopupMenu>(this, hwndMenu);
    if (!menu->Build()) {
        return false;
    }
    // The menu opens at the point, downwards and to the right where the
    // screen has room, as menus do on this desktop.
    menu->Show(DesktopPointToQt(POINTL{x, y}, Desktop()));
    menus_.push_back(std::move(menu));
    return true;
}

// ---- drag ----------------------------------------------------------------------------------

bool QtDriver::BeginDrag(HWND hwndSource, const std::vector<pm::DragImageView>& images) {
    // One drag runs at a time, and its source must have a widget. A refused call leaves a running
    // drag untouched.
    if (drag_ || !WidgetOf(hwndSource)) {
        return false;
    }
    drag_ = std::make_unique<DragTracker>(this, hwndSource, images);
    return true;
}

void QtDriver::ShowDragReply(USHORT reply) {
    if (drag_) {
        drag_->ShowReply(reply);
    }
}

void QtDriver::EndDrag() { drag_.reset(); }

HWND QtDriver::ContainerUnder(const QPoint& global, POINTL* windowPoint) const {
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
        auto* cnr = dynamic_cast<ContainerPeer*>(it.value());
        if (!cnr || !cnr->isVisible()) {
            continue;
        }
        // The test is made in viewport coordinates, so a point on the container's scroll bars is
        // no hit.
        const QPoint pos = cnr->viewport()->mapFromGlobal(global);
        if (cnr->viewport()->rect().contains(pos)) {
            *windowPoint = cnr->ToWindow(pos);
            return it.key();
        }
    }
    return 0;
}

HWND QtDriver::FrameOfNativeWindow(WId id) const {
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
        auto* frame = dynamic_cast<FramePeer*>(it.value());
        // internalWinId() returns 0 for a widget that has no native window yet, whereas winId()
        // would create one just for this comparison.
        if (frame && frame->internalWinId() == id) {
            return it.key();
        }
    }
    return 0;
}

// ---- session management ------------------------------------------------------------------------

void QtDriver::SaveApplication(QSessionManager&) { SaveApplicationState(); }

void QtDriver::SaveApplicationState() {
    // The clients are collected before any message is sent: a program may create or destroy
    // windows while it saves, which would change peers_ during the walk.
    std::vector<HWND> clients;
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
        if (dynamic_cast<FramePeer*>(it.value()) && PeerOf(it.key())) {
            if (HWND client = WinWindowFromID(it.key(), FID_CLIENT)) {
                clients.push_back(client);
            }
        }
    }
    // The scope holds back deletion while the clients run, so widgets of windows they destroy go
    // to the graveyard first.
    HandlerScope scope(this);
    for (HWND client : clients) {
        WinSendMsg(client, WM_SAVEAPPLICATION, MPVOID, MPVOID);
    }
}

}  // namespace pmqt
