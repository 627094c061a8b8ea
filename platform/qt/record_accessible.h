// Accessible interfaces of a container's parts: a record (a list item, or a
// row of cells in the detail view), a detail cell and a column heading.
// They have no QObject of their own; AccessibleRecords makes, registers and
// deletes them.
#pragma once

#include <QAccessible>
#include <QString>
#include <vector>

#include "pm/pm.h"

namespace pmqt {

class AccessibleRecords;
class CellAccessible;

class RecordAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RecordAccessible(AccessibleRecords* owner, RECORDCORE* record);
    ~RecordAccessible() override;
    // How many exist, in all containers.
    static int Live();

    RECORDCORE* Record() const { return record_; }
    // The record leaves the container: texts stay as last told.
    void Detach() { record_ = nullptr; }
    // Reads the texts again; which of them differ from the last told.
    bool NameChanged();
    bool DescriptionChanged();
    CellAccessible* Cell(int column);
    const std::vector<QAccessible::Id>& CellIds() const { return cells_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    QString localizedActionDescription(const QString& name) const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

    AccessibleRecords* Owner() const { return owner_; }

private:
    QString Name() const;
    QString Description() const;

    AccessibleRecords* owner_;
    RECORDCORE* record_;
    QString name_;  // as last told
    QString description_;
    std::vector<QAccessible::Id> cells_;  // by column, 0 until asked for
};

// A detail cell: one column of a record's row.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(RecordAccessible* row, int column) : row_(row), column_(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return row_->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return row_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return row_->parent(); }

private:
    RecordAccessible* row_;
    int column_;
};

// A detail column's heading.
class HeadingAccessible : public QAccessibleInterface {
public:
    HeadingAccessible(AccessibleRecords* owner, int column) : owner_(owner), column_(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override { return {}; }

private:
    AccessibleRecords* owner_;
    int column_;
};

}  // namespace pmqt
