/*
 * Keeps, for one container peer, the records' child order, the accessible interfaces made so far
 * and the changes that assistive tools have yet to hear of. Changes come in through Note, are
 * gathered in sets and lists, and one queued Flush turns them into events: removals, insertions,
 * texts, emphasis, then reordering. The child order is a cache that EnsureOrder makes again at the
 * next question after a change. Interfaces are made on demand by Item and Heading and deleted by
 * id; one whose record has left waits in gone_ until its destroyed event is out.
 */
#include "accessible_records.h"

#include <QAccessible>

#include "accessible_events.h"
#include "accessible_ids.h"
#include "container_peer.h"
#include "record_accessible.h"

namespace pmqt {

using pm::CnrChange;
using pm::driver::ContainerView;

namespace {

// Changes no peer noted; a peer whose count is behind makes its indexes again.
std::uint64_t g_missedChanges = 0;

AccessibleEventSink g_sink = nullptr;

// The senders in this file keep their events on the stack, so a sink must not hold on to the
// pointer after it returns.
void Send(QAccessibleEvent* event) {
    if (g_sink) {
        g_sink(event);
    } else {
        QAccessible::updateAccessibility(event);
    }
}

void Send(QAccessibleInterface* iface, QAccessible::Event type) {
    QAccessibleEvent event(iface, type);
    Send(&event);
}

}  // namespace

AccessibleEventSink SetAccessibleEventSink(AccessibleEventSink sink) {
    AccessibleEventSink previous = g_sink;
    g_sink = sink;
    return previous;
}

bool AccessibleRecords::Wanted() { return RecordAccessible::Live() > 0 || QAccessible::isActive(); }

void AccessibleRecords::Missed() { ++g_missedChanges; }

AccessibleRecords::AccessibleRecords(ContainerPeer* peer) : guard_(peer), peer_(peer) {}

AccessibleRecords::~AccessibleRecords() {
    // NoteRemoving moves an interface from items_ to gone_, so the two never share one and each is
    // deleted once.
    for (RecordAccessible* item : gone_) {
        DeleteItem(item);
    }
    for (auto& [record, item] : items_) {
        DeleteItem(item);
    }
    for (QAccessible::Id id : headings_) {
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
}

void AccessibleRecords::DeleteItem(RecordAccessible* item) {
    // The cell ids are asked from the item, so the cells have to go while it still exists.
    for (QAccessible::Id cell : item->CellIds()) {
        if (cell != 0) {
            QAccessible::deleteAccessibleInterface(cell);
        }
    }
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
}

ContainerView AccessibleRecords::State() const { return peer_->State(); }

// ---- children ------------------------------------------------------------------------------

void AccessibleRecords::EnsureOrder() {
    // Two marks can make the order stale: this object's own flag, and the shared count of changes
    // that went by while nobody noted them.
    if (!orderStale_ && missedSeen_ == g_missedChanges) {
        return;
    }
    orderStale_ = false;
    missedSeen_ = g_missedChanges;
    order_.clear();
    index_.clear();
    ContainerView cnr = State();
    if (!cnr) {
        return;
    }
    order_.reserve(cnr.RecordCount());
    index_.reserve(cnr.RecordCount());
    for (RECORDCORE* r = cnr.FirstRecord(); r != nullptr; r = cnr.NextRecord(r)) {
        index_.emplace(r, static_cast<int>(order_.size()));
        order_.push_back(r);
    }
}

int AccessibleRecords::Count() {
    EnsureOrder();
    return static_cast<int>(order_.size());
}

int AccessibleRecords::IndexOf(const RECORDCORE* record) {
    EnsureOrder();
    auto it = index_.find(record);
    return it == index_.end() ? -1 : it->second;
}

RecordAccessible* AccessibleRecords::ItemAt(int index) {
    EnsureOrder();
    if (index < 0 || index >= static_cast<int>(order_.size())) {
        return nullptr;
    }
    return Item(order_[static_cast<std::size_t>(index)]);
}

RecordAccessible* AccessibleRecords::Item(RECORDCORE* record) {
    // A known record is answered without asking the container, which holds because NoteRemoving
    // takes a leaving record out of items_.
    if (auto it = items_.find(record); it != items_.end()) {
        return it->second;
    }
    ContainerView cnr = State();
    if (!cnr || !cnr.IsInsertedRecord(record)) {
        return nullptr;
    }
    auto* item = new RecordAccessible(this, record);
    // From here on Qt owns the item and items_ merely refers to it, so it has to be deleted
    // through DeleteItem.
    QAccessible::registerAccessibleInterface(item);
    items_.emplace(record, item);
    return item;
}

QAccessibleInterface* AccessibleRecords::Heading(int column) {
    ContainerView cnr = State();
    // The range is that of the columns visible now; headings_ does not shrink with them, so a slot
    // is used again when a column comes back.
    if (!cnr || column < 0 || column >= static_cast<int>(cnr.DetailColumns().size())) {
        return nullptr;
    }
    return RegisteredAt(headings_, static_cast<std::size_t>(column),
                        [this, column] { return new HeadingAccessible(this, column); });
}

// ---- changes -------------------------------------------------------------------------------

void AccessibleRecords::Note(CnrChange what, std::span<RECORDCORE* const> records) {
    switch (what) {
    case CnrChange::Inserted:
        orderStale_ = true;
        for (RECORDCORE* r : records) {
            // The vector keeps the order of arrival and the set says what is still due. A record
            // inserted, removed and inserted again in one turn stands twice in inserted_ but once
            // in the set, so it is announced once.
            if (insertedSet_.insert(r).second) {
                inserted_.push_back(r);
            }
        }
        break;
    case CnrChange::Removing:
        NoteRemoving(records);
        break;
    case CnrChange::Changed:
        NoteChanged(records);
        break;
    case CnrChange::Emphasis:
        // Taken as they come; SendEmphasis sorts out duplicates and records that have left by
        // then.
        emphasis_.insert(emphasis_.end(), records.begin(), records.end());
        break;
    case CnrChange::Reordered:
    case CnrChange::View:
        orderStale_ = true;
        reordered_ = true;
        break;
    }
    ScheduleFlush();
}

void AccessibleRecords::NoteRemoving(std::span<RECORDCORE* const> records) {
    orderStale_ = true;
    for (RECORDCORE* r : records) {
        insertedSet_.erase(r);  // came and went within one turn: nothing to tell
        changed_.erase(r);
        auto it = items_.find(r);
        if (it == items_.end()) {
            continue;
        }
        // Cut from the record now, because the interface waits in gone_ for the flush while the
        // record goes its own way.
        it->second->Detach();
        gone_.push_back(it->second);
        items_.erase(it);
    }
}

void AccessibleRecords::NoteChanged(std::span<RECORDCORE* const> records) {
    // An empty span stands for all records; SendTextChanges then walks items_ instead of changed_.
    if (records.empty()) {
        allChanged_ = true;
        return;
    }
    // Only records a tool has seen can have been renamed for it.
    for (RECORDCORE* r : records) {
        if (items_.count(r) != 0) {
            changed_.insert(r);
        }
    }
}

void AccessibleRecords::ScheduleFlush() {
    if (flushPending_) {
        return;
    }
    flushPending_ = true;
    QMetaObject::invokeMethod(
        peer_,
        [guard = guard_] {
            if (guard) {
                guard->Accessibility().Flush();
            }
        },
        Qt::QueuedConnection);
}

void AccessibleRecords::Flush() {
    // Cleared before anything is sent, so a change noted during the events gets a flush of its
    // own.
    flushPending_ = false;
    SendRemovals();
    SendInsertions();
    SendTextChanges();
    SendEmphasis();
    if (reordered_) {
        reordered_ = false;
        if (QAccessibleInterface* list = QAccessible::queryAccessibleInterface(peer_)) {
            Send(list, QAccessible::ObjectReorder);
        }
    }
}

void AccessibleRecords::SendRemovals() {
    std::vector<RecordAccessible*> gone;
    // Swapped out first: a removal noted while the events go out lands in the empty gone_ and
    // waits for the next flush.
    gone.swap(gone_);
    for (RecordAccessible* item : gone) {
        Send(item, QAccessible::ObjectDestroyed);
        DeleteItem(item);
    }
}

void AccessibleRecords::SendInsertions() {
    std::vector<RECORDCORE*> inserted;
    inserted.swap(inserted_);
    for (RECORDCORE* r : inserted) {
        // Erased when it went again meanwhile; a record is announced once.
        if (insertedSet_.erase(r) == 0) {
            continue;
        }
        // The event carries an interface, so an inserted record gets one here even if no tool has
        // asked for it.
        if (RecordAccessible* item = Item(r)) {
            Send(item, QAccessible::ObjectCreated);
        }
    }
    insertedSet_.clear();
}

void AccessibleRecords::SendTextChanges() {
    // Gathered before the first event, since a handler that asks for a new interface would change
    // items_ under the loop.
    std::vector<RecordAccessible*> changed;
    if (allChanged_) {
        for (auto& [record, item] : items_) {
            changed.push_back(item);
        }
    } else {
        for (const RECORDCORE* r : changed_) {
            if (auto it = items_.find(r); it != items_.end()) {
                changed.push_back(it->second);
            }
        }
    }
    allChanged_ = false;
    changed_.clear();
    for (RecordAccessible* item : changed) {
        if (item->NameChanged()) {
            Send(item, QAccessible::NameChanged);
        }
        if (item->DescriptionChanged()) {
            Send(item, QAccessible::DescriptionChanged);
        }
    }
}

void AccessibleRecords::SendEmphasis() {
    std::vector<RECORDCORE*> records;
    records.swap(emphasis_);
    ContainerView cnr = State();
    std::unordered_set<const RECORDCORE*> done;
    for (RECORDCORE* r : records) {
        // A noted pointer may belong to a record that has left since, so it is read only after the
        // container has confirmed it. A record noted twice is reported once, with its state at the
        // flush.
        if (!cnr || !cnr.IsInsertedRecord(r) || !done.insert(r).second) {
            continue;
        }
        RecordAccessible* item = Item(r);
        if (!item) {
            continue;
        }
        // This event says that the selected state changed, not which way; the attribute read below
        // decides between SelectionAdd and SelectionRemove.
        QAccessible::State selected;
        selected.selected = true;
        QAccessibleStateChangeEvent change(item, selected);
        Send(&change);
        const bool on = (r->flRecordAttr & CRA_SELECTED) != 0;
        Send(item, on ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        // Focus follows the cursor only while the list has the keyboard; focusInEvent notes the
        // cursored record to get here.
        if ((r->flRecordAttr & CRA_CURSORED) && peer_->hasFocus()) {
            Send(item, QAccessible::Focus);
        }
    }
}

}  // namespace pmqt
