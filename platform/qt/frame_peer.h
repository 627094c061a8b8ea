// The peer of a frame window: a real top-level window of the desktop.
#pragma once

#include <QWidget>

#include "peer.h"

namespace pmqt {

class FramePeer : public QWidget, public Peer {
public:
    FramePeer(QtDriver* driver, const pm::driver::WindowInfo& info);
    QWidget* Widget() override { return this; }
    void Changed(const pm::driver::WindowInfo& info, ULONG changes) override;
    // Moves the top-level window to the PM rectangle (desktop coordinates).
    void ApplyGeometry(const pm::driver::WindowInfo& info);
    // The core takes the place the window system last reported for the
    // window, if it is not the one the core asked for.
    void ReportGeometry();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the frame's client says the user may size it down to (none: 0 x 0).
    QSize MinimumTrackSize();
    void ApplyFlags(const pm::driver::WindowInfo& info);
    void ApplyIcon(HPOINTER icon);
    // The window's place as the window system last reported it.
    QRect ReportedGeometry() const;

    QRect requested_;  // the geometry last asked of the window system
    bool sizable_ = true;
    bool dialog_ = false;
};

}  // namespace pmqt
