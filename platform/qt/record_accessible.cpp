/*
 * Presents a container's records, their cells and the column headings to assistive tools. The
 * objects hold little themselves: nearly every query fetches the container's current state from
 * the owner and gives an empty or remembered answer when the container, record or column is gone.
 * Rows make their cells on demand, and only in the detail view; cells and headings find their
 * column by index each time. Actions go the other way, as messages sent to the container window.
 */
#include "record_accessible.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "accessible_ids.h"
#include "accessible_records.h"
#include "container_peer.h"
#include "display_driver.h"

namespace pmqt {

using pm::driver::CnrColumnLayout;
using pm::driver::CnrRecordLayout;
using pm::driver::CnrView;
using pm::driver::ContainerView;

namespace {

// Counts the RecordAccessible objects in existence: the constructor raises it, the destructor
// lowers it, and Live() reads it.
int g_liveRecords = 0;

const std::vector<CnrColumnLayout>& Columns(const ContainerView& cnr) { return cnr.DetailColumns(); }

// Looks the column up anew on each call and returns null when the container is gone or the index
// is out of range. Cells and headings therefore use it as their validity test too, since columns
// can be removed while these objects still exist.
const FIELDINFO* ColumnField(AccessibleRecords* owner, int column) {
    ContainerView cnr = owner->State();
    if (!cnr || column < 0 || column >= static_cast<int>(Columns(cnr).size())) {
        return nullptr;
    }
    return Columns(cnr)[static_cast<std::size_t>(column)].field;
}

bool IsTextColumn(const FIELDINFO& field) { return !(field.flData & CFA_BITMAPORICON); }

// A record's name in every view: its text in the view it is shown in; the
// detail view shows it in a column, so there the name view's text counts.
QString RecordName(const RECORDCORE* record, CnrView view) {
    const CnrView named = view == CnrView::Detail ? CnrView::Name : view;
    return QString::fromUtf8(pm::driver::CnrRecordText(record, named));
}

}  // namespace

// ---- a record ----------------------------------------------------------------------------

RecordAccessible::RecordAccessible(AccessibleRecords* owner, RECORDCORE* record)
    : owner_(owner), record_(record), name_(Name()), description_(Description()) {
    ++g_liveRecords;
}

RecordAccessible::~RecordAccessible() { --g_liveRecords; }

int RecordAccessible::Live() { return g_liveRecords; }

bool RecordAccessible::isValid() const { return owner_->Peer() != nullptr; }

QWindow* RecordAccessible::window() const {
    QWidget* top = owner_->Peer()->window();
    return top ? top->windowHandle() : nullptr;
}

QAccessibleInterface* RecordAccessible::parent() const { return QAccessible::queryAccessibleInterface(owner_->Peer()); }

QString RecordAccessible::Name() const {
    ContainerView cnr = owner_->State();
    if (!record_ || !cnr) {
        // Without a record or container the last remembered name is given, so a reader can still
        // be told which entry has gone.
        return name_;
    }
    return RecordName(record_, cnr.View());
}

// "Title: text" of every text column but the one that repeats the name, in
// column order (all inserted columns: the list views describe a record as
// the detail view shows it).
QString RecordAccessible::Description() const {
    ContainerView cnr = owner_->State();
    if (!record_ || !cnr) {
        return description_;
    }
    const QString name = RecordName(record_, cnr.View());
    QStringList parts;
    // Goes through Columns(), not the DetailColumns() used for the cells. For a record named
    // "Report" with the columns Title "Report", Size "12 KB" and Owner "Staff", the result is
    // "Size: 12 KB, Owner: Staff".
    for (const FIELDINFO* field : cnr.Columns()) {
        if (!field || !IsTextColumn(*field)) {
            continue;
        }
        const QString cell = QString::fromStdString(cnr.CellText(*field, record_));
        // The repeated column is recognised by its text, so any text column that happens to read
        // the same as the name is left out.
        if (cell == name) {
            continue;
        }
        parts << QString::fromStdString(ContainerView::TitleText(*field)) + QStringLiteral(": ") + cell;
    }
    return parts.join(QStringLiteral(", "));
}

// Compares with the remembered name and stores the new one. Asking consumes the change: a second
// call without another change returns false.
bool RecordAccessible::NameChanged() {
    QString now = Name();
    const bool changed = now != name_;
    name_ = std::move(now);
    return changed;
}

// Works like NameChanged, with a remembered value of its own, so the two can be asked
// independently.
bool RecordAccessible::DescriptionChanged() {
    QString now = Description();
    const bool changed = now != description_;
    description_ = std::move(now);
    return changed;
}

QString RecordAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return Name();
    case QAccessible::Description:
        return Description();
    default:
        return {};
    }
}

QRect RecordAccessible::rect() const {
    ContainerView cnr = owner_->State();
    CnrRecordLayout rl;
    // A record for which the container has no layout gets an empty rectangle, and its cells then
    // have none either.
    if (!record_ || !cnr || !cnr.RecordLayout(record_, &rl)) {
        return {};
    }
    return owner_->Peer()->ScreenRect(rl.bounds);
}

QAccessible::Role RecordAccessible::role() const {
    ContainerView cnr = owner_->State();
    // The role follows the current view, so the same object turns from list item into row when the
    // view is switched to details.
    return cnr && cnr.View() == CnrView::Detail ? QAccessible::Row : QAccessible::ListItem;
}

QAccessible::State RecordAccessible::state() const {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    if (!record_) {
        return s;  // gone: its removal is being told
    }
    s.selected = (record_->flRecordAttr & CRA_SELECTED) != 0;
    // The cursor mark alone is not enough: the record counts as focused only while the container
    // widget has the keyboard focus.
    s.focused = (record_->flRecordAttr & CRA_CURSORED) && owner_->Peer()->hasFocus();
    return s;
}

void* RecordAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast is needed because the caller gets a bare void*, which must point at the action
    // interface's own part of this object.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

// ---- its cells (detail view) -------------------------------------------------------------

int RecordAccessible::childCount() const {
    ContainerView cnr = owner_->State();
    // Only the detail view has cells. Cell() takes its range check from this count, so in other
    // views it returns null for every index.
    if (!record_ || !cnr || cnr.View() != CnrView::Detail) {
        return 0;
    }
    return static_cast<int>(Columns(cnr).size());
}

CellAccessible* RecordAccessible::Cell(int column) {
    if (column < 0 || column >= childCount()) {
        return nullptr;
    }
    // The callback creates the cell. The downcast relies on cells_ being filled with
    // CellAccessible objects alone, as this callback does.
    return static_cast<CellAccessible*>(RegisteredAt(cells_, static_cast<std::size_t>(column),
                                                     [this, column] { return new CellAccessible(this, column); }));
}

QAccessibleInterface* RecordAccessible::child(int index) const {
    // Qt declares child() const, but fetching a cell may have to create it first.
    return const_cast<RecordAccessible*>(this)->Cell(index);
}

int RecordAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = dynamic_cast<const CellAccessible*>(child);
    // A cell of another row, or an object that is no cell, gives -1.
    return cell && cell->parent() == this ? cell->columnIndex() : -1;
}

QAccessibleInterface* RecordAccessible::childAt(int x, int y) const {
    // Compares in screen coordinates, as the cells' rect() returns them. Outside the detail view
    // the count is 0 and the result is null.
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* cell = child(i);
        if (cell && cell->rect().contains(x, y)) {
            return cell;
        }
    }
    return nullptr;
}

// ---- actions: what Enter and the context-menu key do ----------------------------------------

QStringList RecordAccessible::actionNames() const { return {pressAction(), showMenuAction()}; }

QString RecordAccessible::localizedActionDescription(const QString& name) const {
    if (name == pressAction()) {
        return QStringLiteral("Öffnet den Eintrag wie die Eingabetaste");
    }
    if (name == showMenuAction()) {
        return QStringLiteral("Zeigt das Kontextmenü des Eintrags");
    }
    return {};
}

QStringList RecordAccessible::keyBindingsForAction(const QString& name) const {
    if (name == pressAction()) {
        return {QStringLiteral("Return")};
    }
    if (name == showMenuAction()) {
        return {QStringLiteral("Shift+F10")};
    }
    return {};
}

void RecordAccessible::doAction(const QString& name) {
    const bool press = name == pressAction();
    // Names other than the two offered actions do nothing, as does a record that is gone.
    if (!record_ || (!press && name != showMenuAction())) {
        return;
    }
    // Guarded because the messages sent below run handlers at once, and these may delete the
    // widget.
    QPointer<ContainerPeer> peer(owner_->Peer());
    const HWND hwnd = peer->Window();
    // The handle is 0 once the peer has been detached. The second test keeps an action from
    // reaching a window that may not take input at present.
    if (!hwnd || !QtDriver::InputAllowed(hwnd)) {
        return;
    }
    RECORDCORE* record = record_;
    QtDriver::HandlerScope scope(peer->Driver());
    // The key acts on the cursored record: this one becomes it, as by a click.
    WinSendMsg(hwnd, pm::driver::CM_PICKRECORD, MPFROMP(record), MPVOID);
    // Picking the record may have closed the container: the pointer is then null or the handle no
    // longer the same, and the second message must not be sent.
    if (peer && peer->Window() == hwnd) {
        if (press) {
            WinSendMsg(hwnd, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY, 1, 0), MPFROM2SHORT(0, VK_NEWLINE));
        } else {
            WinSendMsg(hwnd, WM_CONTEXTMENU, MPFROM2SHORT(0, 0), MPFROM2SHORT(0, TRUE));
        }
    }
}

// ---- a cell ----------------------------------------------------------------------------------

bool CellAccessible::isValid() const { return row_->isValid() && ColumnField(row_->Owner(), column_) != nullptr; }

QString CellAccessible::text(QAccessible::Text t) const {
    const FIELDINFO* field = ColumnField(row_->Owner(), column_);
    ContainerView cnr = row_->Owner()->State();
    // Only the name is offered, and only for text columns; a picture column yields an empty
    // string.
    if (t != QAccessible::Name || !field || !cnr || !row_->Record() || !IsTextColumn(*field)) {
        return {};
    }
    return QString::fromStdString(cnr.CellText(*field, row_->Record()));
}

QRect CellAccessible::rect() const {
    ContainerView cnr = row_->Owner()->State();
    const QRect row = row_->rect();
    // The index is checked again before it is used, because there may be fewer columns now than
    // when the cell was made.
    if (!cnr || row.isEmpty() || column_ >= static_cast<int>(Columns(cnr).size())) {
        return {};
    }
    const CnrColumnLayout& col = Columns(cnr)[static_cast<std::size_t>(column_)];
    // A column's xLeft is counted from the content's left edge, so the scroll origin is taken off.
    // With xLeft 120 and an origin of 50 the cell starts 70 pels into the viewport. Only x is used
    // from the mapped point; top and height come from the row.
    const int left = row_->Owner()->Peer()->viewport()->mapToGlobal(QPoint(col.xLeft - cnr.Origin().x, 0)).x();
    return QRect(left, row.top(), col.cx, row.height());
}

QAccessible::State CellAccessible::state() const {
    QAccessible::State s;
    s.selectable = true;
    s.selected = isSelected();
    return s;
}

void* CellAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
}

// Cells have no selection of their own: each one is selected exactly when its record is.
bool CellAccessible::isSelected() const { return row_->Record() && (row_->Record()->flRecordAttr & CRA_SELECTED); }

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const {
    // The owner may have no heading for this column, and the list is then empty instead of holding
    // a null pointer.
    QAccessibleInterface* heading = row_->Owner()->Heading(column_);
    return heading ? QList<QAccessibleInterface*>{heading} : QList<QAccessibleInterface*>{};
}

// Asked of the owner each time and not stored, so the index follows when records are inserted,
// removed or sorted.
int CellAccessible::rowIndex() const { return row_->Owner()->IndexOf(row_->Record()); }

// ---- a column heading --------------------------------------------------------------------------

bool HeadingAccessible::isValid() const { return owner_->Peer() != nullptr && ColumnField(owner_, column_) != nullptr; }

QAccessibleInterface* HeadingAccessible::parent() const {
    return QAccessible::queryAccessibleInterface(owner_->Peer());
}

QString HeadingAccessible::text(QAccessible::Text t) const {
    const FIELDINFO* field = ColumnField(owner_, column_);
    // Tests the title's flags, not the data's: a column of pictures can still have a text heading,
    // and the reverse.
    if (t != QAccessible::Name || !field || (field->flTitle & CFA_BITMAPORICON)) {
        return {};
    }
    return QString::fromStdString(ContainerView::TitleText(*field));
}

QRect HeadingAccessible::rect() const {
    ContainerView cnr = owner_->State();
    // The lookup also proves that the index is in range, which the vector access below depends on.
    if (!cnr || !ColumnField(owner_, column_)) {
        return {};
    }
    const CnrColumnLayout& col = Columns(cnr)[static_cast<std::size_t>(column_)];
    ContainerPeer* peer = owner_->Peer();
    // Only the horizontal origin is taken off. The heading stays at the viewport's top edge (y 0)
    // however far the records are scrolled, but moves sideways with its column.
    const QPoint topLeft = peer->viewport()->mapToGlobal(QPoint(col.xLeft - cnr.Origin().x, 0));
    return QRect(topLeft, QSize(col.cx, cnr.HeadingHeight()));
}

}  // namespace pmqt
