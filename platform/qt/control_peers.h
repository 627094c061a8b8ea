// Peers of the standard input controls: Qt's own widgets (they bring the
// focus, the desktop's look and screen-reader support), mirroring the
// core's state. Every user action goes back to the core through the entry
// points of platform/core/controls.h, which turns it into the platform's
// messages; the peer then shows what the core says.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "peer.h"

namespace pmqt {

class PushButtonPeer : public QPushButton, public Peer {
public:
    PushButtonPeer(QtDriver* driver, HWND hwnd, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Changed(const pm::driver::WindowInfo& info, ULONG changes) override;
};

class RadioButtonPeer : public QRadioButton, public Peer {
public:
    RadioButtonPeer(QtDriver* driver, HWND hwnd, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Changed(const pm::driver::WindowInfo& info, ULONG changes) override;
};

class EntryFieldPeer : public QLineEdit, public Peer {
public:
    EntryFieldPeer(QtDriver* driver, HWND hwnd, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Changed(const pm::driver::WindowInfo& info, ULONG changes) override;
};

class SpinButtonPeer : public QSpinBox, public Peer {
public:
    SpinButtonPeer(QtDriver* driver, HWND hwnd, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Changed(const pm::driver::WindowInfo& info, ULONG changes) override;
    // Arrows, Up/Down, Page Up/Down and the wheel.
    void stepBy(int steps) override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Apply();
    bool applying_ = false;
};

}  // namespace pmqt
