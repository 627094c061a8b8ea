/*
 * Shows a container window of the core as a Qt scroll area: it draws the records, keeps the scroll
 * bars and the core's origin in step, and turns mouse and keys into platform messages. Records and
 * layout stay in the core and are read through ContainerView; the peer supplies the text metrics
 * and view size that the layout needs. Window coordinates count y upwards and Qt's downwards, with
 * ToViewport and ToWindow between them. A message can end the window, so mouse release and key
 * press look through a QPointer before they go on.
 */
#include "container_peer.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>

#include "coords.h"
#include "display_driver.h"
#include "fonts.h"
#include "pointer_image.h"

namespace pmqt {

using pm::driver::CnrColumnLayout;
using pm::driver::CnrRecordLayout;
using pm::driver::CnrView;
using pm::driver::ContainerView;

namespace {

QString Utf8(PCSZ text) { return text ? QString::fromUtf8(text) : QString(); }

// Right wins when both bits are set, and left is what remains when neither is.
Qt::Alignment HorizontalAlignment(ULONG fl) {
    if (fl & CFA_RIGHT) {
        return Qt::AlignRight;
    }
    if (fl & CFA_CENTER) {
        return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

// With neither bit set the content is centred, unlike the horizontal default.
Qt::Alignment VerticalAlignment(ULONG fl) {
    if (fl & CFA_TOP) {
        return Qt::AlignTop;
    }
    if (fl & CFA_BOTTOM) {
        return Qt::AlignBottom;
    }
    return Qt::AlignVCenter;
}

// An empty rectangle gets no special treatment: one at 0,0 still pulls the result out to that
// point.
RECTL Unite(const RECTL& a, const RECTL& b) {
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

// A text drawn inside `box` and kept inside `clip` (its cell): a label
// whose marks reach above or below its line never draws over a neighbour.
void DrawClippedText(QPainter& p, const QRect& clip, const QRect& box, int flags, const QString& text) {
    p.save();
    // Intersected, not replaced: detail rows are drawn under a clip that keeps them off the
    // headings, and it has to stay in force here.
    p.setClipRect(clip, Qt::IntersectClip);
    p.drawText(box, flags, text);
    p.restore();
}

// A pixmap placed inside a cell with the given alignment.
QRect AlignedRect(const QSize& size, const QRect& cell, Qt::Alignment align) {
    // The direction is fixed, so CFA_RIGHT stays on the right whatever the layout direction of the
    // application.
    return QStyle::alignedRect(Qt::LeftToRight, align, size, cell);
}

}  // namespace

ContainerPeer::ContainerPeer(QtDriver* driver, HWND hwnd, QWidget* parent)
    : QAbstractScrollArea(parent), Peer(driver, hwnd) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Button 2 belongs to the container (popup and drag), never to Qt.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    // paintEvent fills the whole dirty rectangle itself, which WA_OpaquePaintEvent requires, so Qt
    // need not fill it before.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    InstallFont(std::string());
    // The loop waits for the user: what was painted is on the screen now.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { ShowDrawn(); });
    }
}

ContainerPeer::~ContainerPeer() = default;

// The first call starts the noting of changes for this peer. Before that, RecordsChanged merely
// raises the shared count, which makes the child indexes stale.
AccessibleRecords& ContainerPeer::Accessibility() {
    if (!accessibility_) {
        accessibility_ = std::make_unique<AccessibleRecords>(this);
    }
    return *accessibility_;
}

void ContainerPeer::RecordsChanged(pm::CnrChange what, std::span<RECORDCORE* const> records) {
    if (accessibility_) {
        accessibility_->Note(what, records);
    } else {
        AccessibleRecords::Missed();
    }
}

QRect ContainerPeer::ScreenRect(const RECTL& workspaceRect) const {
    ContainerView cnr = State();
    if (!cnr) {
        return {};
    }
    // From the workspace over window and viewport to the screen. Nothing is clipped here, so a
    // record scrolled out of view gets a rectangle outside the viewport.
    const QRect r = ToViewport(cnr.WorkspaceToWindow(workspaceRect));
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

// Goes by the last picture that reached the screen, not by the current layout: a record laid out
// at this point but not yet shown there gives false.
bool ContainerPeer::ShownAt(const RECORDCORE* record, POINTL windowPoint) const {
    const auto it = seen_.find(record);
    return it != seen_.end() && it->second.contains(ToViewport(windowPoint));
}

// An empty span forgets all records. Both maps are keyed by address, so an entry left behind would
// pass its rectangle to a new record at the same address.
void ContainerPeer::ForgetShown(std::span<RECORDCORE* const> records) {
    if (records.empty()) {
        drawn_.clear();
        seen_.clear();
        return;
    }
    for (const RECORDCORE* record : records) {
        drawn_.erase(record);
        seen_.erase(record);
    }
}

void ContainerPeer::NoteShown(const RECORDCORE* record, const QRect& drawn) {
    if (!drawn.isEmpty()) {
        drawn_[record] = drawn;
    }
}

// Runs just before the event loop waits. Until then ShownAt goes on answering for the earlier
// picture, even if a newer one has been painted.
void ContainerPeer::ShowDrawn() {
    if (drawnChanged_) {
        seen_ = drawn_;
        drawnChanged_ = false;
    }
}

ContainerView ContainerPeer::State() const { return Window() ? ContainerView::Of(Window()) : ContainerView(); }

// Window coordinates are measured from the bottom edge the core knows, so its height comes first;
// the widget's own serves while the core has none.
LONG ContainerPeer::WindowHeight() const { return PmHeight() > 0 ? PmHeight() : height(); }

QPoint ContainerPeer::ToViewport(POINTL windowPoint) const {
    // In a window 100 high, y 0 is the lowest row and becomes 99, y 99 becomes 0. The viewport's
    // place inside the widget comes off afterwards.
    return QPoint(windowPoint.x, WindowHeight() - 1 - windowPoint.y) - viewport()->pos();
}

POINTL ContainerPeer::ToWindow(const QPoint& viewportPos) const {
    // The reverse order of ToViewport: the viewport's offset goes on before y is turned over.
    QPoint p = viewportPos + viewport()->pos();
    return POINTL{p.x(), WindowHeight() - 1 - p.y()};
}

QRect ContainerPeer::ToViewport(const RECTL& windowRect) const {
    return RectlToQt(windowRect, WindowHeight()).translated(-viewport()->pos());
}

QRect ContainerPeer::WorkspaceToViewport(const ContainerView& cnr, const RECTL& ws) const {
    return ToViewport(cnr.WorkspaceToWindow(ws));
}

void ContainerPeer::InstallFont(const std::string& pmFont) {
    font_ = pmFont.empty() ? DialogFont() : FontFromPmName(pmFont);
    setFont(font_);
    metricsFor_ = ContainerView();  // the core must measure with the new font
}

void ContainerPeer::EnsureMetrics(const ContainerView& cnr) {
    // Metrics are handed over once for a view and font; InstallFont empties metricsFor_ so that
    // they are made again.
    if (!cnr || metricsFor_ == cnr) {
        return;
    }
    metricsFor_ = cnr;
    QFontMetrics fm(font_);
    QFontMetricsF exact(font_);
    pm::driver::CnrMetrics metrics;
    // The font metrics are captured by value, because the core calls this function long after
    // EnsureMetrics has returned.
    metrics.textWidth = [exact](std::string_view utf8) {
        // The widest line of the text (texts may hold line feeds), rounded
        // up: the label is drawn whole in the width measured here.
        const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        qreal widest = 0;
        if (!text.contains(QLatin1Char('\n'))) {
            widest = exact.horizontalAdvance(text);
        } else {
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                widest = std::max(widest, exact.horizontalAdvance(line));
            }
        }
        // Rounded once, after the widest line is known: lines of 10.2 and 12.4 give 13.
        return static_cast<LONG>(std::ceil(widest));
    };
    metrics.lineHeight = fm.height();
    cnr.SetMetrics(std::move(metrics));
}

void ContainerPeer::Changed(const pm::driver::WindowInfo& info, ULONG changes) {
    // The font goes first, as it drops the metrics that EnsureMetrics then hands over again.
    if (changes & pm::kChangedFont) {
        InstallFont(info.font);
    }
    ContainerView cnr = State();
    EnsureMetrics(cnr);
    // Queued rather than done at once, so that a run of changes costs one update of the bars.
    if (changes & (pm::kChangedState | pm::kChangedFont | pm::kChangedPos)) {
        ScheduleSync();
    }
    if (changes & (pm::kChangedFont | pm::kChangedStyle)) {
        viewport()->update();
    }
}

void ContainerPeer::Invalidate(const RECTL* rect) {
    // The core scrolls by itself to bring the cursor into view.
    if (ContainerView cnr = State()) {
        const POINTL origin = cnr.Origin();
        // barOrigin_ is the origin the bars last stood for. If the core's differs, the core has
        // moved it and the bars must follow.
        if (origin.x != barOrigin_.x || origin.y != barOrigin_.y) {
            UpdateScrollBars();
        }
    }
    if (!rect) {
        viewport()->update();
        return;
    }
    QRect r = ToViewport(*rect);
    if (!r.isEmpty()) {
        viewport()->update(r);
    }
}

// ---- scrolling ----------------------------------------------------------------------

void ContainerPeer::ScheduleSync() {
    if (syncPending_) {
        return;
    }
    syncPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct call of UpdateScrollBars in the meantime clears the flag, and the queued
            // one then has nothing left to do.
            if (syncPending_) {
                UpdateScrollBars();
            }
        },
        Qt::QueuedConnection);
}

void ContainerPeer::UpdateScrollBars() {
    syncPending_ = false;
    ContainerView cnr = State();
    if (!cnr) {
        return;
    }
    // Metrics and view size have to be in the core before ContentRect is asked below, since the
    // layout is made from both.
    EnsureMetrics(cnr);
    const LONG h = WindowHeight();
    const int vpW = viewport()->width();
    const int vpH = viewport()->height();
    // Records are laid out in what the scroll bars leave visible.
    cnr.SetViewSize(SIZEL{vpW, vpH});
    // The scroll range: every record, and the visible part of the window
    // (its top, as wide as the viewport) at origin 0. Nothing to scroll
    // when everything fits, so that no bar shows then.
    RECTL total = Unite(cnr.ContentRect(), RECTL{0, h - vpH, vpW, h});
    const POINTL origin = cnr.Origin();

    // Setting ranges and values calls back into scrollContentsBy. The flag keeps ScrollToBars from
    // taking a half-set pair of bars for a new origin.
    updatingBars_ = true;
    // The vertical bar counts down from the top of the content while the origin counts up, so
    // ScrollToBars needs this top to turn a value back into an origin.
    barTop_ = total.yTop;
    QScrollBar* hb = horizontalScrollBar();
    // The bar's value is the origin's x itself, negative ones included: content from -20 to 500 in
    // a viewport 300 wide gives the range -20 to 200.
    hb->setRange(total.xLeft, std::max(total.xLeft, total.xRight - vpW));
    hb->setPageStep(std::max(1, vpW));
    hb->setSingleStep(std::max(1, QFontMetrics(font_).height()));
    hb->setValue(origin.x);
    QScrollBar* vb = verticalScrollBar();
    // With window and viewport 200 high and content from -300 to 200, the range is 0 to 300.
    // Origin 0 stands at value 0, the top, and origin -300 at value 300, the bottom.
    vb->setRange(0, std::max<LONG>(0, (total.yTop - total.yBottom) - vpH));
    vb->setPageStep(std::max(1, vpH));
    vb->setSingleStep(std::max(1, QFontMetrics(font_).height()));
    vb->setValue(total.yTop - (origin.y + h));
    updatingBars_ = false;
    barOrigin_ = origin;
    // A shrunken range may have moved the bars: the origin follows them.
    ScrollToBars();
}

void ContainerPeer::ScrollToBars() {
    ContainerView cnr = State();
    if (!cnr || updatingBars_) {
        return;
    }
    POINTL origin{horizontalScrollBar()->value(), barTop_ - WindowHeight() - verticalScrollBar()->value()};
    POINTL now = cnr.Origin();
    // Noted before ScrollTo, so that an Invalidate coming from inside that call finds the bars in
    // step and does not set them again.
    barOrigin_ = origin;
    if (origin.x != now.x || origin.y != now.y) {
        cnr.ScrollTo(origin);
        viewport()->update();
    }
}

// The pixel offsets are not needed: the bars' values give the whole origin, and the viewport is
// repainted rather than shifted.
void ContainerPeer::scrollContentsBy(int, int) { ScrollToBars(); }

void ContainerPeer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Until the next paint the window shows no picture the user could aim at.
    drawn_.clear();
    seen_.clear();
    UpdateScrollBars();
}

void ContainerPeer::EnsureVisible(const RECORDCORE* record) {
    ContainerView cnr = State();
    CnrRecordLayout rl;
    if (!cnr || !record || !cnr.RecordLayout(record, &rl)) {
        return;
    }
    QRect r = WorkspaceToViewport(cnr, rl.bounds);
    QRect area = viewport()->rect();
    if (cnr.View() == CnrView::Detail) {
        // The headings cover the top of the viewport, so a row behind them does not count as
        // visible. The minimum keeps the area from turning inside out in a viewport lower than the
        // headings.
        area.setTop(std::min<int>(area.bottom(), cnr.HeadingHeight()));
    }
    int dx = 0;
    int dy = 0;
    if (r.left() < area.left()) {
        dx = r.left() - area.left();
    } else if (r.right() > area.right()) {
        // A record too wide for the area stops with its left edge at the left border: 60 pixels
        // over on the right but only 20 from the left, it moves by 20. The vertical case below
        // works alike for the top edge.
        dx = std::min(r.right() - area.right(), r.left() - area.left());
    }
    if (r.top() < area.top()) {
        dy = r.top() - area.top();
    } else if (r.bottom() > area.bottom()) {
        dy = std::min(r.bottom() - area.bottom(), r.top() - area.top());
    }
    // Moving the bar is enough, as scrollContentsBy then passes the new origin to the core.
    if (dx != 0) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    }
    if (dy != 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
    }
}

// ---- drawing ---------------------------------------------------------------------------

void ContainerPeer::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect dirty = event->rect();
    p.fillRect(dirty, palette().base());
    // What this paint covers no longer shows what earlier paints drew there.
    const QRegion& painted = event->region();
    // A full repaint drops all entries, including rectangles outside the viewport, which the
    // intersection test of the other branch would keep.
    if (QRegion(viewport()->rect()).subtracted(painted).isEmpty()) {
        drawn_.clear();
    } else {
        std::erase_if(drawn_, [&painted](const auto& entry) { return painted.intersects(entry.second); });
    }
    // Set before the early return below, since a paint without a container changes the picture
    // too.
    drawnChanged_ = true;
    ContainerView cnr = State();
    if (!cnr) {
        return;
    }
    EnsureMetrics(cnr);
    if (!cnr.LayoutCurrent()) {
        UpdateScrollBars();  // painting before the queued update came
    }
    p.setFont(font_);
    const CnrView view = cnr.View();

    // The records that meet the dirty area, in item order (later on top).
    RECTL win = QtToRectl(dirty.translated(viewport()->pos()), WindowHeight());
    // The dirty area goes back over the window to the workspace. Its lower left corner stays the
    // lower left one, because y points up in both.
    POINTL lo = cnr.WindowToWorkspace(POINTL{win.xLeft, win.yBottom});
    POINTL hi = cnr.WindowToWorkspace(POINTL{win.xRight, win.yTop});
    RECTL area{lo.x, lo.y, hi.x, hi.y};

    if (view == CnrView::Detail) {
        const LONG heading = cnr.HeadingHeight();
        p.save();
        // A scrolled row can reach up behind the headings. The clip holds it back even when this
        // paint does not draw the headings again.
        p.setClipRect(QRect(0, heading, viewport()->width(), viewport()->height() - heading).intersected(dirty));
        cnr.RecordsInRect(area, [&](const CnrRecordLayout& rl) {
            DrawDetailRow(p, cnr, rl);
            return true;
        });
        p.restore();
        if (heading > 0 && dirty.top() < heading) {
            DrawHeadings(p, cnr);
        }
    } else {
        cnr.RecordsInRect(area, [&](const CnrRecordLayout& rl) {
            DrawIconOrNameOrText(p, cnr, rl, view);
            return true;
        });
    }

    if (cnr.SourceEmphasis()) {
        // The container as a whole is the target of a popup menu.
        p.setPen(QPen(palette().text().color(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
    }
}

void ContainerPeer::DrawIconOrNameOrText(QPainter& p, const ContainerView& cnr, const CnrRecordLayout& rl,
                                         CnrView view) {
    const RECORDCORE* rec = rl.record;
    // Returns before NoteShown, so a filtered record gets no entry from this paint.
    if (!rec || (rec->flRecordAttr & CRA_FILTERED)) {
        return;
    }
    const bool selected = rec->flRecordAttr & CRA_SELECTED;
    const QRect bounds = WorkspaceToViewport(cnr, rl.bounds);
    const QRect text = WorkspaceToViewport(cnr, rl.text);
    NoteShown(rec, bounds);

    if (view != CnrView::Text && rl.icon.xRight > rl.icon.xLeft) {
        const QRect icon = WorkspaceToViewport(cnr, rl.icon);
        const int size = std::min(icon.width(), icon.height());
        // The mini icon needs both CV_MINI on the container and a handle in the record; otherwise
        // the normal icon is taken at the same size.
        HPOINTER hptr = (cnr.WindowAttr() & CV_MINI) && rec->hptrMiniIcon ? rec->hptrMiniIcon : rec->hptrIcon;
        QPixmap pm = PointerPixmap(hptr, size);
        if (!pm.isNull()) {
            p.drawPixmap(AlignedRect(pm.size(), icon, Qt::AlignCenter), pm);
        }
        if (selected && view == CnrView::Icon) {
            // A selected icon is shaded too, so the whole record stands out.
            QColor shade = palette().highlight().color();
            shade.setAlpha(80);
            p.fillRect(icon, shade);
        }
    }

    if (!text.isEmpty()) {
        const QString str = Utf8(pm::driver::CnrRecordText(rec, view));
        if (selected) {
            p.fillRect(text, palette().highlight());
            p.setPen(palette().highlightedText().color());
        } else {
            p.setPen(palette().text().color());
        }
        // One line, whole, in the space the layout measured for it; nothing
        // (combining marks stacked high, for one) reaches a neighbour.
        const int flags =
            view == CnrView::Icon ? int(Qt::AlignHCenter | Qt::AlignTop) : int(Qt::AlignLeft | Qt::AlignVCenter);
        DrawClippedText(p, text, text, flags, str);
    }
    // The cursor frame goes around the text if there is one, else around the whole record; source
    // and target emphasis take the bounds.
    DrawEmphasis(p, rec, text.isEmpty() ? bounds : text, bounds);
}

void ContainerPeer::DrawDetailRow(QPainter& p, const ContainerView& cnr, const CnrRecordLayout& rl) {
    const RECORDCORE* rec = rl.record;
    if (!rec || (rec->flRecordAttr & CRA_FILTERED)) {
        return;
    }
    const QRect row = WorkspaceToViewport(cnr, rl.bounds);
    const LONG heading = cnr.HeadingHeight();
    // Only the part below the headings counts as shown: with headings 20 high, a row from 10 to 29
    // is noted as 20 to 29, so a point on the headings does not hit it.
    NoteShown(rec, row.intersected(QRect(0, heading, viewport()->width(), viewport()->height() - heading)));
    const bool selected = rec->flRecordAttr & CRA_SELECTED;
    const LONG originX = cnr.Origin().x;
    if (selected) {
        p.fillRect(row, palette().highlight());
    }
    const QColor textColor = selected ? palette().highlightedText().color() : palette().text().color();
    const QColor lineColor = palette().mid().color();
    for (const CnrColumnLayout& col : cnr.DetailColumns()) {
        if (!col.field) {
            continue;
        }
        const FIELDINFO& field = *col.field;
        // Columns are laid out in the workspace, so the horizontal origin comes off: a column at
        // 200 in a list scrolled by 150 is drawn at 50.
        const QRect cell(col.xLeft - originX, row.top(), col.cx, row.height());
        const QRect inner = cell.adjusted(pm::driver::kCnrCellPad, 0, -pm::driver::kCnrCellPad, 0);
        const Qt::Alignment align = HorizontalAlignment(field.flData) | VerticalAlignment(field.flData);
        if (field.flData & CFA_BITMAPORICON) {
            // Held to the row's height, so an icon larger than the row does not reach its
            // neighbours.
            const int size = std::min<int>(cnr.IconSize(), inner.height());
            QPixmap pm = PointerPixmap(cnr.CellIcon(field, rec), size);
            if (!pm.isNull()) {
                p.drawPixmap(AlignedRect(pm.size(), inner, align), pm);
            }
        } else {
            p.setPen(textColor);
            DrawClippedText(p, cell, inner, int(align), QString::fromStdString(cnr.CellText(field, rec)));
        }
        if (field.flData & CFA_SEPARATOR) {
            p.setPen(lineColor);
            // right() is the last pixel column inside the cell, so the line stays within its own
            // column.
            p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        }
    }
    DrawEmphasis(p, rec, row, row);
}

void ContainerPeer::DrawHeadings(QPainter& p, const ContainerView& cnr) {
    const LONG heading = cnr.HeadingHeight();
    const LONG originX = cnr.Origin().x;
    const QRect band(0, 0, viewport()->width(), heading);
    // Filled across the whole width, also beyond the last column.
    p.fillRect(band, palette().base());
    const QColor lineColor = palette().mid().color();
    for (const CnrColumnLayout& col : cnr.DetailColumns()) {
        if (!col.field) {
            continue;
        }
        const FIELDINFO& field = *col.field;
        // Moves with the horizontal origin only; y stays 0, so the headings remain in place while
        // the rows scroll beneath them.
        const QRect cell(col.xLeft - originX, 0, col.cx, heading);
        const QRect inner = cell.adjusted(pm::driver::kCnrCellPad, 0, -pm::driver::kCnrCellPad, 0);
        const Qt::Alignment align = HorizontalAlignment(field.flTitle) | VerticalAlignment(field.flTitle);
        if (field.flTitle & CFA_BITMAPORICON) {
            // With this flag the title pointer carries a pointer handle instead of a text, so it
            // is converted and not followed.
            HPOINTER hptr = static_cast<HPOINTER>(reinterpret_cast<std::uintptr_t>(field.pTitleData));
            QPixmap pm = PointerPixmap(hptr, std::min<int>(cnr.IconSize(), inner.height()));
            if (!pm.isNull()) {
                p.drawPixmap(AlignedRect(pm.size(), inner, align), pm);
            }
        } else {
            p.setPen(palette().text().color());
            DrawClippedText(p, cell, inner, int(align), QString::fromStdString(ContainerView::TitleText(field)));
        }
        p.setPen(lineColor);
        if (field.flTitle & CFA_SEPARATOR) {
            p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        }
        // The line under the heading is asked for by the column's data flags, unlike the other
        // title settings, which come from flTitle.
        if (field.flData & CFA_HORZSEPARATOR) {
            p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        }
    }
}

void ContainerPeer::DrawEmphasis(QPainter& p, const RECORDCORE* record, const QRect& textOrRow, const QRect& bounds) {
    const ULONG attr = record->flRecordAttr;
    // The cursor shows only with the focus, which is why the two focus events repaint the
    // viewport.
    if ((attr & CRA_CURSORED) && hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(viewport());
        option.rect = textOrRow;
        option.backgroundColor = (attr & CRA_SELECTED) ? palette().highlight().color() : palette().base().color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, viewport());
    }
    if (attr & CRA_SOURCE) {
        // Source emphasis: the record is the target of a popup menu or a drag.
        p.setPen(QPen(palette().text().color(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // A one pixel pen draws drawRect's right and bottom lines one pixel beyond the rectangle's
        // size; taking 1 off keeps them inside the record.
        p.drawRect(bounds.adjusted(0, 0, -1, -1));
    }
    if (attr & CRA_TARGET) {
        p.setPen(QPen(palette().text().color(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bounds.adjusted(1, 1, -1, -1));
    }
}

// ---- input -------------------------------------------------------------------------------
// Input goes to the container window as the platform's messages, through
// the core's dispatch; the container's window procedure acts on them.

namespace {

MPARAM PointParam(POINTL pt) {
    // A message carries each coordinate in 16 signed bits. Clamping keeps a far point on its side:
    // 40000 becomes 32767, where plain cutting would give -25536.
    auto clamp = [](LONG v) { return static_cast<USHORT>(static_cast<SHORT>(std::clamp<LONG>(v, -32768, 32767))); };
    return MPFROM2SHORT(clamp(pt.x), clamp(pt.y));
}

USHORT ShiftFlags(Qt::KeyboardModifiers modifiers) {
    USHORT flags = 0;
    if (modifiers & Qt::ShiftModifier) {
        flags |= KC_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= KC_CTRL;
    }
    if (modifiers & Qt::AltModifier) {
        flags |= KC_ALT;
    }
    return flags;
}

// The platform's virtual key for a Qt key, 0 for a key that has none here.
USHORT VirtualKey(int key) {
    switch (key) {
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PAGEUP;
    case Qt::Key_PageDown:
        return VK_PAGEDOWN;
    // Qt tells the main Return key from Enter on the keypad, and the two stay apart as VK_NEWLINE
    // and VK_ENTER.
    case Qt::Key_Return:
        return VK_NEWLINE;
    case Qt::Key_Enter:
        return VK_ENTER;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_F1:
        return VK_F1;
    case Qt::Key_F10:
        return VK_F10;
    case Qt::Key_Backspace:
        return VK_BACKSPACE;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Backtab:
        return VK_BACKTAB;
    case Qt::Key_Escape:
        return VK_ESC;
    default:
        return 0;
    }
}

// The text a key types: printable characters only, and none with the
// Meta key (a desktop shortcut).
QString TypedText(const QKeyEvent* event) {
    const QString text = event->text();
    // One unprintable unit rejects the whole text, so Tab yields its virtual key and no character.
    // Surrogates are let through because half a pair is not printable by itself.
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                          [](QChar ch) { return ch.isPrint() || ch.isSurrogate(); });
    return printable && !(event->modifiers() & Qt::MetaModifier) ? text : QString();
}

}  // namespace

// The message is handled before this returns, and by then the window and this peer may be gone, so
// a caller should not touch its members without a check.
MRESULT ContainerPeer::SendInput(ULONG msg, MPARAM mp1, MPARAM mp2) {
    QtDriver::HandlerScope scope(Driver());
    return WinSendMsg(Window(), msg, mp1, mp2);
}

void ContainerPeer::SendButton(ULONG msg, const QMouseEvent* event) {
    SendInput(msg, PointParam(ToWindow(event->position().toPoint())),
              MPFROM2SHORT(HT_NORMAL, ShiftFlags(event->modifiers())));
}

// Either button drags: button 2 as on PM, button 1 as on this desktop.
bool ContainerPeer::NotePress(const QMouseEvent* event) {
    const HWND hwnd = Window();
    if (!hwnd || !QtDriver::InputAllowed(hwnd)) {
        return false;
    }
    // Taken for every button, also for those that return false just below and send no message.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        return false;
    }
    pressButton_ = event->button();
    dragStarted_ = false;
    pressPos_ = event->position().toPoint();
    return true;
}

void ContainerPeer::mousePressEvent(QMouseEvent* event) {
    if (NotePress(event)) {
        SendButton(event->button() == Qt::LeftButton ? WM_BUTTON1DOWN : WM_BUTTON2DOWN, event);
    }
}

void ContainerPeer::mouseMoveEvent(QMouseEvent* event) {
    const HWND hwnd = Window();
    // A remembered button that is no longer down, because its release went elsewhere, starts no
    // drag.
    if (!hwnd || pressButton_ == Qt::NoButton || dragStarted_ || !(event->buttons() & pressButton_)) {
        return;
    }
    // The distance is the sum of both directions: 6 across and 5 down make 11, enough for a start
    // distance of 10.
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    // Set before the call, so the container is asked once per press even if it refuses. The
    // release then no longer counts as a click, and button 2 opens no menu.
    dragStarted_ = true;
    // The drag runs inside the call; its release never reaches this peer.
    const bool dragged = SendInput(WM_BEGINDRAG, PointParam(ToWindow(pressPos_)), MPFROM2SHORT(0, TRUE)) != nullptr;
    if (dragged) {
        pressButton_ = Qt::NoButton;
    }
}

void ContainerPeer::mouseReleaseEvent(QMouseEvent* event) {
    const HWND hwnd = Window();
    const Qt::MouseButton pressed = pressButton_;
    const bool click = pressed == event->button() && !dragStarted_;
    // Forgotten before the input check, so that a release during a blocked state leaves no press
    // behind for later moves.
    if (pressed == event->button()) {
        pressButton_ = Qt::NoButton;
    }
    if (!hwnd || !QtDriver::InputAllowed(hwnd)) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        SendButton(WM_BUTTON1UP, event);
    } else if (event->button() == Qt::RightButton) {
        // WM_BUTTON2UP can destroy the window or the peer; the menu is asked for only if both are
        // still the same.
        QPointer<ContainerPeer> self(this);
        SendButton(WM_BUTTON2UP, event);
        if (click && self && self->Window() == hwnd) {
            // A button-2 click asks for the context menu, as the platform does.
            SendInput(WM_CONTEXTMENU, PointParam(ToWindow(event->position().toPoint())), MPFROM2SHORT(0, FALSE));
        }
    }
}

void ContainerPeer::mouseDoubleClickEvent(QMouseEvent* event) {
    const HWND hwnd = Window();
    // Qt delivers a double click in place of the second press. For button 1 the press is not
    // noted, so moving on with the button held starts no drag.
    if (event->button() != Qt::LeftButton) {
        if (NotePress(event)) {
            SendButton(WM_BUTTON2DBLCLK, event);  // a second button-2 click is a click of its own
        }
    } else if (hwnd && QtDriver::InputAllowed(hwnd)) {
        SendButton(WM_BUTTON1DBLCLK, event);
    }
}

void ContainerPeer::keyPressEvent(QKeyEvent* event) {
    const HWND hwnd = Window();
    if (!hwnd || !QtDriver::InputAllowed(hwnd)) {
        // An ignored key goes on to the parent widget.
        event->ignore();
        return;
    }
    const int qtKey = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    QPointer<ContainerPeer> self(this);
    // Shift+F10 and the menu key ask for the context menu from the keyboard.
    if (qtKey == Qt::Key_Menu || (qtKey == Qt::Key_F10 && shift)) {
        // The keyboard has no pointer position, so the point is 0,0, and TRUE in the second half
        // tells this request from the mouse's, which has FALSE.
        SendInput(WM_CONTEXTMENU, PointParam({0, 0}), MPFROM2SHORT(0, TRUE));
        return;
    }
    const USHORT vk = VirtualKey(qtKey);
    const QString text = TypedText(event);
    const USHORT shiftFlags = ShiftFlags(event->modifiers());
    if (vk == 0 && text.isEmpty()) {
        event->ignore();  // a key of its own kind (a shift key), nothing for the list
        return;
    }
    bool used = false;
    if (vk != 0) {
        // A key can be both: Space goes out as one message with VK_SPACE, its character and both
        // flags, not as two.
        const USHORT flags = shiftFlags | (vk ? KC_VIRTUALKEY : 0) | (text.isEmpty() ? 0 : KC_CHAR);
        const USHORT ch = text.isEmpty() ? 0 : text.at(0).unicode();
        used = SendInput(WM_CHAR, MPFROMSH2CH(flags, 1, 0), MPFROM2SHORT(ch, vk)) != nullptr;
    } else {
        // One WM_CHAR per UTF-16 unit: a character outside the BMP comes as two.
        for (QChar unit : text) {
            // Each unit's message can end the window, so this is checked anew before the next one.
            if (!self || self->Window() != hwnd) {
                break;
            }
            // The send stands left of the ||, so it takes place for each unit even after an
            // earlier one was used.
            used = SendInput(WM_CHAR, MPFROMSH2CH(shiftFlags | KC_CHAR, 1, 0), MPFROM2SHORT(unit.unicode(), 0)) !=
                       nullptr ||
                   used;
        }
    }
    if (!used) {
        event->ignore();
        return;
    }
    // The keys that move the cursor (and typing, which finds a record) keep
    // it in view.
    if (self && self->Window() == hwnd && vk != VK_F1 && vk != VK_NEWLINE && vk != VK_ENTER) {
        if (ContainerView cnr = self->State()) {
            self->EnsureVisible(cnr.CursoredRecord());
        }
    }
}

void ContainerPeer::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();  // the cursor is drawn only with the focus
    // A reader follows the focus into the list: to the cursored record.
    ContainerView cnr = State();
    // The accessible side is tested, not made, so focus alone does not start the noting. Emphasis
    // is the kind noted because SendEmphasis also sends the Focus event for a cursored record.
    if (accessibility_ && cnr && cnr.CursoredRecord() && QAccessible::isActive()) {
        RECORDCORE* cursored = cnr.CursoredRecord();
        accessibility_->Note(pm::CnrChange::Emphasis, std::span<RECORDCORE* const>(&cursored, 1));
    }
}

void ContainerPeer::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Takes the cursor frame off again, as DrawEmphasis leaves it out without the focus.
    viewport()->update();
}

}  // namespace pmqt
