// Peers: the Qt widgets that show the platform's windows.
//
// Every window of the driver's thread that can be seen gets one peer. A
// peer keeps no state of its own beyond what Qt needs to show the window:
// it draws from the core's state and turns input into calls of the core.
#pragma once

#include <QPointer>
#include <QWidget>

#include "../core/internal.h"

namespace pmqt {

class QtDriver;

class Peer {
public:
    Peer(QtDriver* driver, HWND hwnd) : driver_(driver), hwnd_(hwnd) {}
    virtual ~Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    virtual QWidget* Widget() = 0;
    // The window changed (pm::ChangeFlags); geometry and visibility are
    // applied by the driver before this is called.
    virtual void Changed(const pm::internal::WindowInfo& info, ULONG changes);
    // A part of the window (window coordinates; null for all) is to be
    // drawn again.
    virtual void Invalidate(const RECTL* rect);
    // The height of the window's own coordinate space (its PM height).
    LONG PmHeight() const { return pmHeight_; }
    void SetPmHeight(LONG cy) { pmHeight_ = cy; }

    HWND Window() const { return hwnd_; }
    // The window is gone: the peer must not call the core for it any more.
    void Detach() { hwnd_ = 0; }
    QtDriver* Driver() const { return driver_; }

private:
    QtDriver* driver_;
    HWND hwnd_;
    LONG pmHeight_ = 0;
};

// A registered class's window (a frame's client, for instance): a plain
// child widget whose background is erased as GpiErase does; the window's
// own WM_PAINT stays with the core.
class ClientPeer : public QWidget, public Peer {
public:
    ClientPeer(QtDriver* driver, HWND hwnd, QWidget* parent);
    QWidget* Widget() override { return this; }
};

// A standard control without input handling of its own here (static text,
// group box, icon, push button, entry field, spin button): drawn from the
// window's text and style.
class ControlPeer : public QWidget, public Peer {
public:
    ControlPeer(QtDriver* driver, HWND hwnd, ULONG predefinedClass, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Changed(const pm::internal::WindowInfo& info, ULONG changes) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ULONG class_;
    ULONG style_ = 0;
    ULONG id_ = 0;
    HWND owner_ = 0;
    QString text_;
};

}  // namespace pmqt
