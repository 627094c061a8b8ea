// The display driver object: peers by window, the loop integration, the
// pointer, the screen and the modal and popup interaction.
#pragma once

#include <QCursor>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <qwindowdefs.h>
#include <atomic>
#include <memory>
#include <vector>

#include "pm/driver.h"

class QAbstractEventDispatcher;
class QSessionManager;

namespace pmqt {

class Peer;
class FramePeer;
class MessageBoxDialog;
class PopupMenu;
class DragTracker;
class WmProtocolsFilter;

class QtDriver final : public QObject, public pm::DisplayDriver {
public:
    QtDriver();
    ~QtDriver() override;

    // ---- pm::DisplayDriver ----
    void WindowCreated(HWND hwnd) override;
    void WindowDestroyed(HWND hwnd) override;
    void WindowChanged(HWND hwnd, ULONG changes) override;
    void Invalidate(HWND hwnd, const RECTL* rect) override;
    void ContainerRecordsChanged(HWND hwnd, pm::CnrChange what, std::span<RECORDCORE* const> records) override;
    void Activate(HWND hwnd) override;
    void WaitForEvents(int timeoutMs) override;
    void Wake() override;
    void SetPointer(HPOINTER hptr) override;
    POINTL PointerPos() override;
    SIZEL ScreenSize() override;
    bool ShowMessageBox(HWND hwndBox) override;
    bool ShowPopupMenu(HWND hwndMenu, LONG x, LONG y, ULONG flags) override;
    bool BeginDrag(HWND hwndSource, const std::vector<pm::DragImageView>& images) override;
    void ShowDragReply(USHORT reply) override;
    void EndDrag() override;
    bool RecordShownAt(HWND hwnd, const RECORDCORE* record, POINTL windowPoint) override;
    SIZEL DialogFontSize() override;

    // ---- for peers ----
    Peer* PeerOf(HWND hwnd) const;
    QWidget* WidgetOf(HWND hwnd) const;
    // The virtual desktop in Qt's global coordinates.
    static QRect Desktop();
    // The container shown at a global point and the point in its window
    // coordinates, or 0. Other programs' windows above it are not known.
    HWND ContainerUnder(const QPoint& global, POINTL* windowPoint) const;
    // Peers call the core from Qt's event handlers inside this guard, so
    // that no peer is deleted while one of its handlers runs.
    class HandlerScope {
    public:
        explicit HandlerScope(QtDriver* driver);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        QtDriver* driver_;
    };
    // True while the core is applying a change to hwnd that came from Qt
    // (a move by the window manager), so the change is not sent back.
    bool SyncingFromQt(HWND hwnd) const { return syncingFromQt_ == hwnd; }
    void SetSyncingFromQt(HWND hwnd) { syncingFromQt_ = hwnd; }
    // User input reaches a window only while it and its ancestors are enabled.
    static bool InputAllowed(HWND hwnd);
    // Drops the message box dialog (its window is gone).
    void MessageBoxClosed(HWND hwndBox);
    // The frame whose top-level window has this native id, or 0.
    HWND FrameOfNativeWindow(WId id) const;
    // WM_SAVEAPPLICATION to the client of every frame (the session is saved).
    void SaveApplicationState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePeer(const pm::driver::WindowInfo& info);
    void Place(Peer* peer, const pm::driver::WindowInfo& info);
    void PlaceChildren(HWND hwnd);
    void Restack(HWND parent);
    void Bury(Peer* peer);
    void FlushGraveyard();
    void SaveApplication(QSessionManager& manager);
    void RestorePointer();

    QHash<HWND, Peer*> peers_;
    QHash<HWND, QPointer<QWidget>> widgets_;  // the peers' widgets, to notice deletion by a parent
    std::vector<QPointer<QWidget>> graveyard_;
    QHash<HWND, QPointer<MessageBoxDialog>> boxes_;
    std::vector<std::unique_ptr<PopupMenu>> menus_;
    std::unique_ptr<DragTracker> drag_;
    std::unique_ptr<WmProtocolsFilter> wmProtocols_;
    std::atomic<QAbstractEventDispatcher*> dispatcher_{nullptr};
    QTimer timeout_;
    int waitDepth_ = 0;
    bool watchingDisplay_ = false;  // the display's loss is watched (from the first wait on)
    int handlerDepth_ = 0;
    HWND syncingFromQt_ = 0;
    bool waitCursor_ = false;
    QPoint waitCursorPos_;
};

// The driver installed on this thread by InstallDriver, or null.
QtDriver* CurrentQtDriver();

}  // namespace pmqt
