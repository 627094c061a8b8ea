// Peers: the Qt widgets that show the platform's windows.
//
// Every window of the driver's thread that can be seen gets one peer. A
// peer keeps no state of its own beyond what Qt needs to show the window:
// it draws from the core's state and turns input into calls of the core.
#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>

#include "pm/driver.h"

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
    virtual void Changed(const pm::driver::WindowInfo& info, ULONG changes);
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

// A static control (text, group box or icon), drawn from the window's text
// and style. It takes no input: clicks go to the controls beneath it.
// A text of the platform ("~" before the mnemonic) as Qt writes it ("&").
QString MnemonicText(const QString& text);

class StaticPeer : public QWidget, public Peer {
public:
    StaticPeer(QtDriver* driver, HWND hwnd, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Changed(const pm::driver::WindowInfo& info, ULONG changes) override;
    // Text, group box or picture, for assistive tools.
    QAccessible::Role AccessibleRole() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ULONG style_ = 0;
    QString text_;
};

}  // namespace pmqt
