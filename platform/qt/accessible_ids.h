// Accessible interfaces made the first time an assistive tool asks for them
// and registered with Qt then, kept by index (the columns of a row, the
// headings of a list). Qt owns them once registered; the owner deletes them
// by id when it goes.
#pragma once

#include <QAccessible>
#include <cstddef>
#include <vector>

namespace pmqt {

// The interface in slot `index` of `ids` (0: none yet), made by `make`
// and registered at the first call for that slot.
template <typename Make>
QAccessibleInterface* RegisteredAt(std::vector<QAccessible::Id>& ids, std::size_t index, Make make) {
    if (ids.size() <= index) {
        ids.resize(index + 1, 0);
    }
    QAccessible::Id& id = ids[index];
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(make());
    }
    return QAccessible::accessibleInterface(id);
}

}  // namespace pmqt
