// The Qt side of a drag that DrgDrag runs: the pointer is grabbed, the drag
// images follow it, and moves, the release and Escape go to the core's
// drag entry points. The core runs the loop; this only watches input.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "pm/driver.h"

class QLabel;
class QWidget;

namespace pmqt {

class QtDriver;

class DragTracker : public QObject {
public:
    DragTracker(QtDriver* driver, HWND hwndSource, const std::vector<pm::DragImageView>& images);
    ~DragTracker() override;
    DragTracker(const DragTracker&) = delete;
    DragTracker& operator=(const DragTracker&) = delete;

    // The drop reply at the pointer: a move pointer or the no-drop sign.
    void ShowReply(USHORT reply);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Image {
        std::unique_ptr<QLabel> label;
        LONG cxOffset;
        LONG cyOffset;
    };
    void Follow(const QPoint& global);
    void Report(const QPoint& global, bool release);

    QtDriver* driver_;
    QPointer<QWidget> grabber_;
    std::vector<Image> images_;
};

}  // namespace pmqt
