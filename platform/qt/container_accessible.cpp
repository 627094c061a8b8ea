/*
 * Answers assistive tools from the container's live state: records are the children, and in the
 * detail view the same records are the rows of a table. It keeps no data of its own. Indexes and
 * interfaces come from the peer's AccessibleRecords, columns and selection from ContainerView, and
 * selecting a row goes to the window as a message.
 */
#include "container_accessible.h"

#include <QWidget>

#include "accessible_records.h"
#include "container_peer.h"
#include "display_driver.h"
#include "record_accessible.h"

namespace pmqt {

using pm::driver::CnrView;
using pm::driver::ContainerView;

ContainerAccessible::ContainerAccessible(ContainerPeer* peer) : QAccessibleWidget(peer, QAccessible::List) {
    peer->Accessibility();  // from now on the peer notes what changes
}

ContainerPeer* ContainerAccessible::Peer() const { return static_cast<ContainerPeer*>(widget()); }

AccessibleRecords& ContainerAccessible::Records() const { return Peer()->Accessibility(); }

bool ContainerAccessible::Detail() const {
    ContainerView cnr = Peer()->State();
    return cnr && cnr.View() == CnrView::Detail;
}

// Asked anew each time, as the view can change while this interface lives; the List given to the
// base class is not what tools see.
QAccessible::Role ContainerAccessible::role() const { return Detail() ? QAccessible::Table : QAccessible::List; }

// Named as the program names it: the container's own text, else its window's title.
QString ContainerAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name) {
        return QAccessibleWidget::text(t);
    }
    if (!widget()->accessibleName().isEmpty()) {
        return widget()->accessibleName();
    }
    if (const HWND hwnd = Peer()->Window()) {
        char buffer[256] = {};
        if (WinQueryWindowText(hwnd, sizeof buffer, buffer) > 0) {
            return QString::fromUtf8(buffer);
        }
    }
    return widget()->window()->windowTitle();
}

int ContainerAccessible::childCount() const { return Records().Count(); }

QAccessibleInterface* ContainerAccessible::child(int index) const { return Records().ItemAt(index); }

// An interface of another container, one detached from its record, or one that is no record at all
// gives -1.
int ContainerAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* item = dynamic_cast<const RecordAccessible*>(child);
    if (!item || item->Owner() != &Records() || !item->Record()) {
        return -1;
    }
    return Records().IndexOf(item->Record());
}

QAccessibleInterface* ContainerAccessible::childAt(int x, int y) const {
    ContainerPeer* peer = Peer();
    const HWND hwnd = peer->Window();
    if (!hwnd) {
        return nullptr;
    }
    // The point comes in screen coordinates and goes through the viewport's, with y down, to the
    // window's, with y up, which the hit test takes.
    const QPoint local = peer->viewport()->mapFromGlobal(QPoint(x, y));
    if (!peer->viewport()->rect().contains(local)) {
        return nullptr;
    }
    RECORDCORE* record = pm::driver::CnrRecordAtWindowPoint(hwnd, peer->ToWindow(local));
    return record ? Records().Item(record) : nullptr;
}

// The cursored record is given whether or not the list has the keyboard focus.
QAccessibleInterface* ContainerAccessible::focusChild() const {
    ContainerView cnr = Peer()->State();
    RECORDCORE* cursored = cnr ? cnr.CursoredRecord() : nullptr;
    return cursored ? Records().Item(cursored) : nullptr;
}

void* ContainerAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) {
        // The table is a second base class at an address of its own, so the cast is needed before
        // the pointer becomes void*. In the other views tools get no table.
        return Detail() ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
    }
    return QAccessibleWidget::interface_cast(type);
}

// ---- the detail view as a table ----------------------------------------------------------------

int ContainerAccessible::columnCount() const {
    ContainerView cnr = Peer()->State();
    return cnr && Detail() ? static_cast<int>(cnr.DetailColumns().size()) : 0;
}

QAccessibleInterface* ContainerAccessible::cellAt(int row, int column) const {
    // A row number is a child index, so the cells hang from the record's interface; the column is
    // left to Cell to judge.
    RecordAccessible* item = Records().ItemAt(row);
    return item ? item->Cell(column) : nullptr;
}

QString ContainerAccessible::columnDescription(int column) const {
    QAccessibleInterface* heading = Records().Heading(column);
    return heading ? heading->text(QAccessible::Name) : QString();
}

QList<int> ContainerAccessible::selectedRows() const {
    QList<int> rows;
    ContainerView cnr = Peer()->State();
    if (!cnr) {
        return rows;
    }
    for (RECORDCORE* r = cnr.FirstRecord(); r != nullptr; r = cnr.NextRecord(r)) {
        if (r->flRecordAttr & CRA_SELECTED) {
            // Costs a hash look-up per selected record, as the order is made at most once for the
            // whole walk.
            rows.append(Records().IndexOf(r));
        }
    }
    return rows;
}

bool ContainerAccessible::isRowSelected(int row) const {
    RecordAccessible* item = Records().ItemAt(row);
    return item && item->Record() && (item->Record()->flRecordAttr & CRA_SELECTED);
}

// Selection goes by whole rows: 2 selected rows of 3 visible columns make 6 cells, and outside the
// detail view the result is 0.
int ContainerAccessible::selectedCellCount() const { return selectedRowCount() * columnCount(); }

QList<QAccessibleInterface*> ContainerAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows()) {
        for (int column = 0; column < columnCount(); ++column) {
            cells.append(cellAt(row, column));
        }
    }
    return cells;
}

// Goes the way of user input: refused when the window takes no input, otherwise sent as a message
// to the container. True means that the message was sent; its answer is not looked at.
bool ContainerAccessible::selectRow(int row) {
    RecordAccessible* item = Records().ItemAt(row);
    const HWND hwnd = Peer()->Window();
    if (!item || !item->Record() || !hwnd || !QtDriver::InputAllowed(hwnd)) {
        return false;
    }
    QtDriver::HandlerScope scope(Peer()->Driver());
    WinSendMsg(hwnd, pm::driver::CM_PICKRECORD, MPFROMP(item->Record()), MPVOID);
    return true;
}

}  // namespace pmqt
