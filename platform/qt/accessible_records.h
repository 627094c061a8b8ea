// The accessible side of one container peer: the interfaces of the records
// an assistive tool asked for, the records' child indexes, and the change
// events, sent once a turn of the event loop.
//
// Cost: nothing is kept or sent while no assistive tool listens
// (QAccessible::isActive() false) and no record interface exists; the
// driver then only counts that it missed a change, so that the child
// indexes are made again when a tool comes. Otherwise every change costs a
// hash look-up per record, and the indexes are made again (one pass over
// the records) at most once per turn of the loop that asks for them.
#pragma once

#include <QAccessible>
#include <QPointer>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pm/driver.h"
#include "pm/pm.h"

namespace pmqt {

class ContainerPeer;
class RecordAccessible;

class AccessibleRecords {
public:
    explicit AccessibleRecords(ContainerPeer* peer);
    ~AccessibleRecords();  // deletes every interface it made
    AccessibleRecords(const AccessibleRecords&) = delete;
    AccessibleRecords& operator=(const AccessibleRecords&) = delete;

    // Whether changes are worth noting: a tool listens or interfaces exist.
    static bool Wanted();
    // A change went by unnoted: every peer's child indexes are stale.
    static void Missed();

    ContainerPeer* Peer() const { return peer_; }
    pm::driver::ContainerView State() const;

    // The records as children, in item order.
    int Count();
    int IndexOf(const RECORDCORE* record);       // -1 when not in the container
    RecordAccessible* ItemAt(int index);         // null outside the range
    RecordAccessible* Item(RECORDCORE* record);  // made on first use; null when not inserted
    // The heading of a detail column (visible columns, left to right).
    QAccessibleInterface* Heading(int column);

    void Note(pm::CnrChange what, std::span<RECORDCORE* const> records);

private:
    void NoteRemoving(std::span<RECORDCORE* const> records);
    void NoteChanged(std::span<RECORDCORE* const> records);
    void ScheduleFlush();
    void Flush();
    void SendRemovals();
    void SendInsertions();
    void SendTextChanges();
    void SendEmphasis();
    void EnsureOrder();
    void DeleteItem(RecordAccessible* item);

    QPointer<ContainerPeer> guard_;
    ContainerPeer* peer_;
    std::vector<RECORDCORE*> order_;
    std::unordered_map<const RECORDCORE*, int> index_;
    bool orderStale_ = true;
    std::uint64_t missedSeen_ = 0;

    std::unordered_map<const RECORDCORE*, RecordAccessible*> items_;
    std::vector<QAccessible::Id> headings_;

    // Waiting for the next flush.
    bool flushPending_ = false;
    std::vector<RecordAccessible*> gone_;  // detached from their records
    std::vector<RECORDCORE*> inserted_;
    std::unordered_set<const RECORDCORE*> insertedSet_;  // still to announce
    std::unordered_set<const RECORDCORE*> changed_;
    bool allChanged_ = false;
    std::vector<RECORDCORE*> emphasis_;
    bool reordered_ = false;
};

}  // namespace pmqt
