// The container control's peer: a scroll area that draws only what the
// core's container state says, and forwards mouse and keyboard input to
// the container's window as the platform's messages.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <memory>
#include <span>
#include <unordered_map>

#include "pm/driver.h"
#include "accessible_records.h"
#include "peer.h"

namespace pmqt {

class ContainerPeer : public QAbstractScrollArea, public Peer {
public:
    ContainerPeer(QtDriver* driver, HWND hwnd, QWidget* parent);
    ~ContainerPeer() override;
    QWidget* Widget() override { return this; }
    void Changed(const pm::driver::WindowInfo& info, ULONG changes) override;
    void Invalidate(const RECTL* rect) override;

    // Viewport position (Qt) of a container window point and back.
    QPoint ToViewport(POINTL windowPoint) const;
    POINTL ToWindow(const QPoint& viewportPos) const;
    QRect ToViewport(const RECTL& windowRect) const;
    // Screen rectangle of a workspace rectangle.
    QRect ScreenRect(const RECTL& workspaceRect) const;

    pm::driver::ContainerView State() const;
    // Whether the screen shows the record at a window point: the last paint
    // of that spot drew it there. Hit tests accept nothing else.
    bool ShownAt(const RECORDCORE* record, POINTL windowPoint) const;
    // The records leave the container: no click reaches them any more.
    void ForgetShown(std::span<RECORDCORE* const> records);
    // The records as assistive tools see them; made when a tool first asks.
    AccessibleRecords& Accessibility();
    // The core changed records (see pm::DisplayDriver::ContainerRecordsChanged).
    void RecordsChanged(pm::CnrChange what, std::span<RECORDCORE* const> records);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    LONG WindowHeight() const;
    void EnsureMetrics(const pm::driver::ContainerView& cnr);
    void InstallFont(const std::string& pmFont);
    // The core's layout changed: the scroll bars follow once, when Qt next
    // gets control, however many records changed meanwhile.
    void ScheduleSync();
    void UpdateScrollBars();
    void ScrollToBars();
    void EnsureVisible(const RECORDCORE* record);
    // Input reaches the container as the platform's messages, sent to its
    // window through the core's dispatch.
    MRESULT SendInput(ULONG msg, MPARAM mp1, MPARAM mp2);
    void SendButton(ULONG msg, const QMouseEvent* event);
    // A press of button 1 or 2 on an enabled window: remembered for a drag.
    bool NotePress(const QMouseEvent* event);

    void DrawIconOrNameOrText(QPainter& p, const pm::driver::ContainerView& cnr, const pm::driver::CnrRecordLayout& rl,
                              pm::driver::CnrView view);
    void DrawDetailRow(QPainter& p, const pm::driver::ContainerView& cnr, const pm::driver::CnrRecordLayout& rl);
    void DrawHeadings(QPainter& p, const pm::driver::ContainerView& cnr);
    void DrawEmphasis(QPainter& p, const RECORDCORE* record, const QRect& textOrRow, const QRect& bounds);
    QRect WorkspaceToViewport(const pm::driver::ContainerView& cnr, const RECTL& ws) const;

    // What the screen shows: each record drawn since the last paint of the
    // whole viewport, with the viewport rectangle it was drawn in (records
    // painted over since are dropped). Compared by address, never read.
    // A paint counts once the loop has waited with it on the screen: input
    // taken in the same turn as the paint (queued while the program was
    // busy) was given on the picture before it.
    void NoteShown(const RECORDCORE* record, const QRect& drawn);
    void ShowDrawn();
    std::unordered_map<const RECORDCORE*, QRect> drawn_;  // as last painted
    std::unordered_map<const RECORDCORE*, QRect> seen_;   // as the loop last waited
    bool drawnChanged_ = false;

    QFont font_;
    pm::driver::ContainerView metricsFor_;
    bool updatingBars_ = false;
    bool syncPending_ = false;
    // Workspace top of the scroll range the vertical bar was set up with.
    LONG barTop_ = 0;
    POINTL barOrigin_{0, 0};  // the origin the scroll bars show
    // The button held since its press on this peer, until its release or a drag.
    Qt::MouseButton pressButton_ = Qt::NoButton;
    bool dragStarted_ = false;
    QPoint pressPos_;
    std::unique_ptr<AccessibleRecords> accessibility_;
};

}  // namespace pmqt
