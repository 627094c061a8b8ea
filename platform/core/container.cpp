// The container control: its window procedure, record and column memory,
// item order and the CM_* messages. Layout lives in cnr_layout.cpp, user
// input and notifications in cnr_input.cpp.
#include <cstdlib>
#include <cstring>
#include <new>

#include "cnr_impl.h"
#include "pm/pmtest.h"

namespace pm::internal {

namespace {

// A record's own bytes are bounded so that a wild count cannot ask for
// gigabytes; the program asks for a few kilobytes.
constexpr ULONG kMaxRecordExtra = 16u << 20;
// Mask applied to the high word of CM_SETRECORDEMPHASIS, so any other attribute bit a program
// passes there is dropped before emphasis is changed.
constexpr ULONG kEmphasisAttrs = CRA_SELECTED | CRA_TARGET | CRA_CURSORED | CRA_INUSE | CRA_SOURCE;

// Yes/no answers; messages that answer with a count or a pointer use MRFROMLONG, MRFROMP or a null
// result instead.
MRESULT MrBool(bool b) { return MRFROMLONG(b ? TRUE : FALSE); }
MRESULT MrError() { return MRFROMLONG(0xFFFFFFFFu); }  // -1 where a count is the answer

// CMA_* codes travel in parameters typed as record or column pointers. They are compared as plain
// numbers, so the parameter is not read through before it is known to be a real pointer.
bool IsCmaValue(const void* p, ULONG value) { return reinterpret_cast<std::uintptr_t>(p) == value; }

// The node was built with placement new inside calloc memory, so it takes an explicit destructor
// call followed by free(); delete would not match. The caller must already have taken the record
// out of liveRecords and out of the item order.
void FreeRecordBlock(RECORDCORE* record) {
    RecordNode* node = NodeOf(record);
    node->~RecordNode();
    std::free(node);
}

// One allocation holds the bookkeeping node, the RECORDCORE header and the program's extra bytes,
// so freeing the node frees all three.
std::size_t BlockSize(ULONG cbExtra) { return kRecordNodeSize + sizeof(RECORDCORE) + cbExtra; }

// A refresh allocates a record per task to compare and frees it again when
// the task is listed already: the last blocks freed are kept for the next
// allocation of the same size instead of going through the heap each time.
void RecycleRecordBlock(Container::Impl& d, RECORDCORE* record) {
    RecordNode* node = NodeOf(record);
    // The size has to be read from the node now, because the node is destroyed further down.
    const std::size_t size = BlockSize(node->cbExtra);
    // The spare list holds blocks of one size only. If records with 100 extra bytes were being
    // recycled and one with 200 arrives, the old spares are freed and the list starts again at the
    // new size.
    if (d.spareBlockSize != size) {
        for (void* block : d.spareBlocks) std::free(block);
        d.spareBlocks.clear();
        d.spareBlockSize = size;
    }
    if (d.spareBlocks.size() >= Container::Impl::kSpareBlocks) {
        FreeRecordBlock(record);
        return;
    }
    // Spare blocks are raw memory with the node already destroyed. That is why the container's
    // destructor passes them to free() and not to FreeRecordBlock.
    node->~RecordNode();
    d.spareBlocks.push_back(node);
}

// Returns zeroed memory either way: calloc clears a fresh block, memset clears a recycled one that
// still holds the previous record's data. Null means that the heap had nothing to give, and
// AllocRecord then undoes its work.
void* TakeRecordBlock(Container::Impl& d, ULONG cbExtra) {
    const std::size_t size = BlockSize(cbExtra);
    if (d.spareBlockSize != size || d.spareBlocks.empty()) return std::calloc(1, size);
    void* block = d.spareBlocks.back();
    d.spareBlocks.pop_back();
    std::memset(block, 0, size);
    return block;
}

// ---- item order ---------------------------------------------------------------------
void Unlink(Container::Impl& d, RecordNode* node) {
    (node->prev ? node->prev->next : d.head) = node->next;
    (node->next ? node->next->prev : d.tail) = node->prev;
    // The neighbours, or head and tail at the ends, already bypass this node. With the links and
    // the flag cleared the record counts as allocated but not inserted, the state that both
    // InsertRecord and FreeRecord demand.
    node->prev = node->next = nullptr;
    node->inserted = false;
}

// A null `after` puts the node at the front. In an empty list both head and tail end up at the
// node. The node must not be linked already, since its old links are overwritten without being
// repaired.
void LinkAfter(Container::Impl& d, RecordNode* after, RecordNode* node) {
    node->prev = after;
    // The successor is read before head or after->next is overwritten below; in the other order
    // the rest of the list would be lost.
    node->next = after ? after->next : d.head;
    (node->next ? node->next->prev : d.tail) = node;
    (after ? after->next : d.head) = node;
    node->inserted = true;
}

// The records of an array argument, each checked with `ok`; empty on any
// bad entry (also a record named twice).
template <typename T, typename Ok>
bool CheckedArray(T* const* array, ULONG count, Ok ok, std::vector<T*>* out) {
    // Checked even though the count is positive: callers handle a count of zero themselves before
    // coming here.
    if (array == nullptr) return false;
    out->reserve(count);
    // A refresh names one record a message: no set for that.
    std::unordered_set<const T*> seen;
    for (ULONG i = 0; i < count; ++i) {
        T* item = array[i];
        // `ok` comes first, so a null or stale pointer is turned away by the lookup in the live
        // set. A record named twice would be unlinked or freed twice by the callers, so a
        // duplicate fails the whole request before anything has changed.
        if (!ok(item) || (count > 1 && !seen.insert(item).second)) return false;
        out->push_back(item);
    }
    return true;
}

// A stable merge sort that stays inside its buffer whatever the program's
// comparison function answers (an inconsistent comparator only gives an
// odd order).
void StableSortNodes(std::vector<RecordNode*>& v, PFNCNRSORT compare, PVOID storage) {
    // Each pass writes every position of tmp once, so one buffer of the same size is enough for
    // all passes.
    std::vector<RecordNode*> tmp(v.size());
    // At the start of a pass, runs of `width` nodes are sorted. Five nodes take three passes, with
    // widths 1, 2 and 4; zero or one node takes none, and the comparison function is not called.
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
            // Both bounds are clamped to the end for an incomplete last run. With five nodes and
            // width 2, the step at lo = 4 has mid = hi = 5: the right run is empty and the last
            // node is just copied.
            std::size_t mid = std::min(lo + width, v.size());
            std::size_t hi = std::min(lo + 2 * width, v.size());
            std::size_t i = lo, j = mid, k = lo;
            // The indexes are bounded by mid and hi alone. The comparison decides only which side
            // is taken next, so even contradictory answers leave each node in the result exactly
            // once.
            while (i < mid && j < hi) {
                // Take from the right only when it sorts strictly before: stable.
                if (compare(RecordOf(v[j]), RecordOf(v[i]), storage) < 0) {
                    tmp[k++] = v[j++];
                } else {
                    tmp[k++] = v[i++];
                }
            }
            while (i < mid) tmp[k++] = v[i++];
            while (j < hi) tmp[k++] = v[j++];
        }
        // v now holds runs of twice the width; the old order left in tmp is overwritten by the
        // next pass.
        v.swap(tmp);
    }
}

}  // namespace

// ---- construction ----------------------------------------------------------------------
Container::Container(HWND hwnd, ULONG style) : impl_(std::make_unique<Impl>()), hwnd_(hwnd), style_(style) {}

// Walks the live sets and not the item order, so records and columns that were allocated but not
// inserted, or removed without CMA_FREE, are freed as well. Pointers the program still holds to
// any of them are invalid from here on.
Container::~Container() {
    impl_->liveRecords.ForEach(
        [](const void* record) { FreeRecordBlock(static_cast<RECORDCORE*>(const_cast<void*>(record))); });
    for (void* block : impl_->spareBlocks) std::free(block);
    for (auto& [field, inserted] : impl_->liveFields) std::free(const_cast<FIELDINFO*>(field));
}

// The dynamic_cast gives null both when the window has no control state and when its state belongs
// to another kind of control.
Container* ContainerFromWindow(HWND hwnd) { return dynamic_cast<Container*>(GetControlState(hwnd)); }

// Goes by the pointer's value in the set of live records, which is what lets the message handlers
// test a pointer from the program before reading through it.
bool Container::IsLiveRecord(const RECORDCORE* record) const {
    return record != nullptr && impl_->liveRecords.Contains(record);
}

bool Container::IsInsertedRecord(const RECORDCORE* record) const {
    // Liveness has to be tested first: the inserted flag lies in the record's own block, which may
    // have been freed.
    return IsLiveRecord(record) && NodeOf(record)->inserted;
}

PRECORDCORE Container::FirstRecord() const { return impl_->head ? RecordOf(impl_->head) : nullptr; }

PRECORDCORE Container::LastRecord() const { return impl_->tail ? RecordOf(impl_->tail) : nullptr; }

PRECORDCORE Container::PrevRecord(const RECORDCORE* record) const {
    if (!IsInsertedRecord(record)) return nullptr;
    RecordNode* prev = NodeOf(record)->prev;
    return prev ? RecordOf(prev) : nullptr;
}

PRECORDCORE Container::NextRecord(const RECORDCORE* record) const {
    if (!IsInsertedRecord(record)) return nullptr;
    RecordNode* next = NodeOf(record)->next;
    return next ? RecordOf(next) : nullptr;
}

// ---- the messages ------------------------------------------------------------------------
namespace {

// Lives on the stack for one message and keeps no state of its own, only references to the
// container and its bookkeeping. Pointers from the program are looked up in the live sets before
// the item order or the column list is changed, so a refused request leaves both as they were.
class Handler {
public:
    explicit Handler(Container& c) : c_(c), d_(CnrAccess::Impl(c)) {}

    MRESULT AllocRecord(ULONG cbExtra, ULONG count) {
        // Lets a test force the out-of-memory answer; the same hook guards several other messages
        // below.
        if (pmtest::ShouldFail(pmtest::Fault::AllocRecord)) return nullptr;
        if (count == 0 || count > 0xFFFF || cbExtra > kMaxRecordExtra) return nullptr;
        // A chain through preccNextRecord, without a list of its own: a
        // refresh allocates one record per task.
        RECORDCORE* first = nullptr;
        RECORDCORE* last = nullptr;
        for (ULONG i = 0; i < count; ++i) {
            void* block = TakeRecordBlock(d_, cbExtra);
            if (block == nullptr) {
                // Undoes a partial allocation: if the third block fails, the two records already
                // made leave the live set and are freed. The link is read before the block that
                // holds it goes away, and the walk ends at `last`.
                for (RECORDCORE* r = first; r != nullptr;) {
                    RECORDCORE* next = r == last ? nullptr : r->preccNextRecord;
                    d_.liveRecords.Erase(r);
                    FreeRecordBlock(r);
                    r = next;
                }
                return nullptr;
            }
            // Only the node is constructed; the record and the extra bytes behind it stay zeroed,
            // apart from the fields set here.
            RecordNode* node = new (block) RecordNode();
            node->cbExtra = cbExtra;
            RECORDCORE* record = RecordOf(node);
            // cb covers the header alone. The size of the program's extra bytes is kept in the
            // node, where recycling needs it to work out the block size.
            record->cb = sizeof(RECORDCORE);
            (last != nullptr ? last->preccNextRecord : first) = record;
            last = record;
            d_.liveRecords.Insert(record);
        }
        return MRFROMP(first);
    }

    MRESULT FreeRecord(PRECORDCORE* array, ULONG count) {
        std::vector<RECORDCORE*> records;
        // An inserted record is refused, because freeing it would leave its neighbours linked to
        // freed memory. It has to be removed first, or removed with CMA_FREE.
        auto freeable = [this](const RECORDCORE* r) { return c_.IsLiveRecord(r) && !NodeOf(r)->inserted; };
        if (count == 0 || !CheckedArray(array, count, freeable, &records)) return MrBool(false);
        for (RECORDCORE* r : records) {
            // The record leaves the live set before its block is given up, since the next
            // allocation may hand out the same address as a new record.
            d_.liveRecords.Erase(r);
            RecycleRecordBlock(d_, r);
        }
        return MrBool(true);
    }

    MRESULT InsertRecord(PRECORDCORE first, const RECORDINSERT* ri) {
        if (ri == nullptr || ri->cRecordsInsert == 0) return nullptr;
        // Check the whole chain before anything changes.
        std::vector<RECORDCORE*> batch;
        std::unordered_set<const RECORDCORE*> seen;
        // The count decides how far the chain is followed: with cRecordsInsert = 2 and three
        // linked records, only the first two go in. A chain that ends too early fails on the null
        // pointer, and one that loops back fails on the repeated record.
        RECORDCORE* record = first;
        const bool several = ri->cRecordsInsert > 1;
        for (ULONG i = 0; i < ri->cRecordsInsert; ++i) {
            if (!c_.IsLiveRecord(record) || NodeOf(record)->inserted || (several && !seen.insert(record).second)) {
                return nullptr;
            }
            batch.push_back(record);
            // The link is read only after the record has passed the live check above.
            record = record->preccNextRecord;
        }
        RecordNode* after = nullptr;
        // Remembered before linking, to tell below whether the batch was appended. With A, B in
        // the list, inserting C at the end gives C's prev = B = oldTail, so true; at the front
        // prev is null, so false. In an empty list both are null, which also counts as appended.
        RecordNode* oldTail = d_.tail;
        if (IsCmaValue(ri->pRecordOrder, CMA_END)) {
            after = d_.tail;
        } else if (IsCmaValue(ri->pRecordOrder, CMA_FIRST)) {
            after = nullptr;
        } else if (c_.IsInsertedRecord(ri->pRecordOrder)) {
            // The anchor must be inserted and the batch must not be, so a record can never be
            // placed after itself.
            after = NodeOf(ri->pRecordOrder);
        } else {
            return nullptr;
        }
        for (RECORDCORE* r : batch) {
            RecordNode* node = NodeOf(r);
            LinkAfter(d_, after, node);
            // Moving the anchor along keeps the batch in chain order; with a fixed anchor it would
            // come out reversed.
            after = node;
            TakeInitialEmphasis(r);
        }
        CnrAccess::SetCount(c_, c_.RecordCount() + static_cast<ULONG>(batch.size()));
        // New records are drawn when the next layout places them.
        CnrArrangeInserted(c_, batch, NodeOf(batch.front())->prev == oldTail);
        CnrRelayoutLater(c_, kRelayoutPlace);
        CnrTellDriver(c_, CnrChange::Inserted, batch);
        return MRFROMLONG(c_.RecordCount());
    }

    MRESULT QueryRecord(PRECORDCORE record, USHORT cmd) {
        RecordNode* node = nullptr;
        switch (cmd) {
        case CMA_FIRST:
            node = d_.head;
            break;
        case CMA_LAST:
            node = d_.tail;
            break;
        case CMA_NEXT:
            // A null answer therefore means either the end of the list or a record that is not in
            // the container.
            if (!c_.IsInsertedRecord(record)) return nullptr;
            node = NodeOf(record)->next;
            break;
        case CMA_PREV:
            if (!c_.IsInsertedRecord(record)) return nullptr;
            node = NodeOf(record)->prev;
            break;
        default:
            return nullptr;
        }
        return node ? MRFROMP(RecordOf(node)) : nullptr;
    }

    MRESULT RemoveRecord(PRECORDCORE* array, USHORT count, USHORT flags) {
        std::vector<RECORDCORE*> records;
        if (count == 0) {
            // A count of zero means all records. The pointers are copied first, because the loop
            // below clears the links this walk depends on.
            for (RecordNode* n = d_.head; n != nullptr; n = n->next) records.push_back(RecordOf(n));
        } else {
            auto removable = [this](const RECORDCORE* r) { return c_.IsInsertedRecord(r); };
            // Zero is a proper answer here, the count left after the last record goes, so failure
            // has to be -1.
            if (!CheckedArray(array, count, removable, &records)) return MrError();
        }
        // The driver is told while the records are still linked and their memory is valid; after
        // the loop they may be gone.
        CnrTellDriver(c_, CnrChange::Removing, records);
        for (RECORDCORE* r : records) {
            Unlink(d_, NodeOf(r));
            // Selection and cursor are dropped before the block can be freed, so neither is left
            // pointing at a removed record.
            if (d_.selected == r) d_.selected = nullptr;
            if (c_.CursoredRecord() == r) CnrAccess::SetCursored(c_, nullptr);
            // Without CMA_FREE the record stays live: the program can insert it again or release
            // it with CM_FREERECORD.
            if (flags & CMA_FREE) {
                d_.liveRecords.Erase(r);
                FreeRecordBlock(r);
            }
        }
        CnrAccess::SetCount(c_, c_.RecordCount() - static_cast<ULONG>(records.size()));
        // Their places are drawn again when the next layout finds them empty.
        CnrRelayoutLater(c_, kRelayoutArrange | (c_.RecordCount() == 0 ? kRelayoutRepaintAll : 0));
        return MRFROMLONG(c_.RecordCount());
    }

    MRESULT InvalidateRecord(PRECORDCORE* array, USHORT count, USHORT flags) {
        std::vector<RECORDCORE*> records;
        // With a count of zero no record is named: the list stays empty, the shortcut below is
        // skipped and the texts are marked to be measured again.
        if (count != 0) {
            auto inserted = [this](const RECORDCORE* r) { return c_.IsInsertedRecord(r); };
            if (!CheckedArray(array, count, inserted, &records)) return MrBool(false);
        }
        // The quick path needs named records, CMA_NOREPOSITION and neither CMA_REPOSITION nor
        // CMA_TEXTCHANGED. If the repaint in place is declined even so, the request goes on to the
        // full path below.
        if (!records.empty() && (flags & CMA_NOREPOSITION) && !(flags & (CMA_REPOSITION | CMA_TEXTCHANGED)) &&
            CnrRepaintInPlace(c_, records)) {
            CnrTellDriver(c_, CnrChange::Changed, records);
            return MrBool(true);
        }
        CnrNoteIconMoves(c_, records);
        // Texts may have changed: laid out and drawn again at the next
        // layout (a changed text is measured again), only these records.
        CnrRelayoutLater(c_, ((flags & CMA_REPOSITION) ? kRelayoutArrange : 0) | (count == 0 ? kRelayoutRemeasure : 0));
        // For named records without CMA_REPOSITION the relayout flags above are 0, so this mark is
        // what singles these records out for drawing.
        for (RECORDCORE* r : records) NodeOf(r)->repaint = true;
        CnrTellDriver(c_, CnrChange::Changed, records);
        return MrBool(true);
    }

    MRESULT QueryRecordEmphasis(PRECORDCORE after, ULONG mask) {
        RecordNode* node;
        // CMA_FIRST includes the head itself, while a record starts the search behind it. Passing
        // each answer back in therefore steps through all matches without repeating one.
        if (IsCmaValue(after, CMA_FIRST)) {
            node = d_.head;
        } else if (c_.IsInsertedRecord(after)) {
            node = NodeOf(after)->next;
        } else {
            return nullptr;
        }
        for (; node != nullptr; node = node->next) {
            // All bits of the mask must be set, not just one of them. A mask of zero matches the
            // first record looked at.
            if ((RecordOf(node)->flRecordAttr & mask) == mask) return MRFROMP(RecordOf(node));
        }
        return nullptr;
    }

    MRESULT SortRecord(PFNCNRSORT compare, PVOID storage) {
        if (compare == nullptr) return MrBool(false);
        // The comparison works on a copy of the order, and the list itself is relinked only once
        // sorting is done.
        std::vector<RecordNode*> nodes;
        nodes.reserve(c_.RecordCount());
        for (RecordNode* n = d_.head; n != nullptr; n = n->next) nodes.push_back(n);
        StableSortNodes(nodes, compare, storage);
        // Both ends must be null before relinking: the first LinkAfter then sees an empty list,
        // and each later node goes behind the current tail. The old links need no clearing, since
        // LinkAfter overwrites them.
        d_.head = d_.tail = nullptr;
        for (RecordNode* n : nodes) LinkAfter(d_, d_.tail, n);
        CnrRelayoutLater(c_, kRelayoutArrange);
        CnrTellDriver(c_, CnrChange::Reordered);
        return MrBool(true);
    }

    MRESULT SetCnrInfo(const CNRINFO* info, ULONG flags) {
        if (pmtest::ShouldFail(pmtest::Fault::SetCnrInfo) || info == nullptr) return MrBool(false);
        // The new attributes are stored first, so the relayout requested next already works with
        // them; the driver hears of the view change last.
        if (flags & CMA_FLWINDOWATTR) CnrAccess::SetWindowAttr(c_, info->flWindowAttr);
        CnrRelayoutLater(c_, kRelayoutRemeasure | kRelayoutNow);
        if (flags & CMA_FLWINDOWATTR) CnrTellDriver(c_, CnrChange::View);
        return MrBool(true);
    }

    MRESULT QueryCnrInfo(CNRINFO* out, ULONG cb) {
        if (out == nullptr) return nullptr;
        CNRINFO info{};
        info.cb = sizeof(CNRINFO);
        info.pFieldInfoLast = c_.Columns().empty() ? nullptr : c_.Columns().back();
        info.flWindowAttr = c_.WindowAttr();
        info.ptlOrigin = c_.Origin();
        info.cRecords = c_.RecordCount();
        info.slBitmapOrIcon = {c_.IconSize(), c_.IconSize()};
        info.cFields = static_cast<ULONG>(c_.Columns().size());
        // Copies no more than the caller's buffer size and returns the number of bytes written.
        // info.cb still gives the full structure size when the copy was cut short.
        ULONG n = std::min<ULONG>(cb, sizeof(CNRINFO));
        std::memcpy(out, &info, n);
        return MRFROMLONG(n);
    }

    MRESULT AllocFieldInfo(ULONG count) {
        if (pmtest::ShouldFail(pmtest::Fault::AllocFieldInfo)) return nullptr;
        if (count == 0 || count > 0xFFFF) return nullptr;
        std::vector<FIELDINFO*> made;
        for (ULONG i = 0; i < count; ++i) {
            auto* field = static_cast<FIELDINFO*>(std::calloc(1, sizeof(FIELDINFO)));
            if (field == nullptr) {
                // Same undo as for records: the columns made so far leave liveFields before they
                // are freed, so no stale pointer stays registered.
                for (FIELDINFO* f : made) {
                    d_.liveFields.erase(f);
                    std::free(f);
                }
                return nullptr;
            }
            field->cb = sizeof(FIELDINFO);
            if (!made.empty()) made.back()->pNextFieldInfo = field;
            made.push_back(field);
            // The value tells whether the column is inserted. It starts false and must agree with
            // membership in the column list, which the insert, remove and free messages rely on.
            d_.liveFields.emplace(field, false);
        }
        return MRFROMP(made.front());
    }

    MRESULT InsertFieldInfo(PFIELDINFO first, const FIELDINFOINSERT* fi) {
        if (pmtest::ShouldFail(pmtest::Fault::InsertFieldInfo)) return nullptr;
        if (fi == nullptr || fi->cFieldInfoInsert == 0) return nullptr;
        std::vector<FIELDINFO*> batch;
        std::unordered_set<const FIELDINFO*> seen;
        FIELDINFO* field = first;
        for (ULONG i = 0; i < fi->cFieldInfoInsert; ++i) {
            auto it = d_.liveFields.find(field);
            // The column must be live, not yet inserted and not met earlier in the chain. Only
            // then is its link followed; the column list is untouched until the whole chain and
            // the position have passed.
            if (it == d_.liveFields.end() || it->second || !seen.insert(field).second) return nullptr;
            batch.push_back(field);
            field = field->pNextFieldInfo;
        }
        std::vector<FIELDINFO*>& columns = CnrAccess::Columns(c_);
        std::size_t pos;
        if (IsCmaValue(fi->pFieldInfoOrder, CMA_FIRST)) {
            pos = 0;
        } else if (IsCmaValue(fi->pFieldInfoOrder, CMA_END)) {
            pos = columns.size();
        } else {
            auto it = std::find(columns.begin(), columns.end(), fi->pFieldInfoOrder);
            if (it == columns.end()) return nullptr;
            // New columns go behind the one named. With columns A, B, C and order B, the index is
            // 1 + 1 = 2, so D gives A, B, D, C.
            pos = static_cast<std::size_t>(it - columns.begin()) + 1;
        }
        columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(pos), batch.begin(), batch.end());
        for (FIELDINFO* f : batch) d_.liveFields[f] = true;
        CnrRelayoutLater(c_, fi->fInvalidateFieldInfo ? kRelayoutRepaintAll : kRelayoutPlace);
        return MRFROMLONG(static_cast<ULONG>(columns.size()));
    }

    MRESULT RemoveFieldInfo(PFIELDINFO* array, USHORT count, USHORT flags) {
        std::vector<FIELDINFO*>& columns = CnrAccess::Columns(c_);
        std::vector<FIELDINFO*> fields;
        if (count == 0) {
            // Copied, because the loop below erases from `columns` while it goes through the list.
            fields = columns;
        } else {
            auto inserted = [this](const FIELDINFO* f) {
                auto it = d_.liveFields.find(f);
                return it != d_.liveFields.end() && it->second;
            };
            if (!CheckedArray(array, count, inserted, &fields)) return MrError();
        }
        for (FIELDINFO* f : fields) {
            // The find cannot miss: the inserted flag mirrors membership in `columns`, and an
            // array with duplicates was refused above.
            columns.erase(std::find(columns.begin(), columns.end(), f));
            if (flags & CMA_FREE) {
                d_.liveFields.erase(f);
                std::free(f);
            } else {
                // The column is kept for a later insert or for CM_FREEDETAILFIELDINFO.
                d_.liveFields[f] = false;
            }
        }
        CnrRelayoutLater(c_, (flags & CMA_INVALIDATE) ? kRelayoutRepaintAll : kRelayoutPlace);
        return MRFROMLONG(static_cast<ULONG>(columns.size()));
    }

    MRESULT FreeFieldInfo(PFIELDINFO* array, ULONG count) {
        std::vector<FIELDINFO*> fields;
        auto freeable = [this](const FIELDINFO* f) {
            auto it = d_.liveFields.find(f);
            return it != d_.liveFields.end() && !it->second;
        };
        // Inserted columns are refused, since the column list would keep a pointer to freed
        // memory.
        if (count == 0 || !CheckedArray(array, count, freeable, &fields)) return MrBool(false);
        for (FIELDINFO* f : fields) {
            d_.liveFields.erase(f);
            std::free(f);
        }
        return MrBool(true);
    }

    MRESULT QueryViewportRect(RECTL* out) {
        if (out == nullptr) return MrBool(false);
        // The visible part: the top of the window, as wide as the view.
        SIZEL size = c_.WindowSize();
        // The view hangs from the top edge of the window, and y runs upwards. With a window 200 by
        // 100, a view 180 by 80 and origin (10, -50), the result is left 10, bottom -50 + 100 - 80
        // = -30, right 190, top 50.
        SIZEL view = c_.ViewSize();
        POINTL o = c_.Origin();
        *out = {o.x, o.y + size.cy - view.cy, o.x + view.cx, o.y + size.cy};
        return MrBool(true);
    }

private:
    // A record inserted with selection or cursor already set keeps it only
    // if no other record has it (one selected, one cursored record).
    void TakeInitialEmphasis(RECORDCORE* r) {
        // With CCS_MULTIPLESEL or CCS_EXTENDSEL the selected bit is left alone and d_.selected is
        // not used here. Otherwise the first record to claim it wins: of two inserted together,
        // both marked selected, the second loses the bit.
        bool single = !(c_.Style() & (CCS_MULTIPLESEL | CCS_EXTENDSEL));
        if ((r->flRecordAttr & CRA_SELECTED) && single) {
            if (d_.selected == nullptr) {
                d_.selected = r;
            } else {
                r->flRecordAttr &= ~CRA_SELECTED;
            }
        }
        // The cursor is exclusive in every selection style, so this test does not look at
        // `single`.
        if (r->flRecordAttr & CRA_CURSORED) {
            if (c_.CursoredRecord() == nullptr) {
                CnrAccess::SetCursored(c_, r);
            } else {
                r->flRecordAttr &= ~CRA_CURSORED;
            }
        }
    }

    Container& c_;
    Container::Impl& d_;
};

}  // namespace

// Unpacks the two message parameters for the handler. Where a message carries both a count and
// flags, the count is the low word of mp2 and the flags are the high word.
MRESULT Container::Message(ULONG msg, MPARAM mp1, MPARAM mp2) {
    Handler h(*this);
    switch (msg) {
    case CM_ALLOCRECORD:
        return h.AllocRecord(LONGFROMMP(mp1), LONGFROMMP(mp2));
    case CM_FREERECORD:
        return h.FreeRecord(static_cast<PRECORDCORE*>(mp1), LONGFROMMP(mp2));
    case CM_INSERTRECORD:
        return h.InsertRecord(static_cast<PRECORDCORE>(mp1), static_cast<const RECORDINSERT*>(mp2));
    case CM_QUERYRECORD:
        return h.QueryRecord(static_cast<PRECORDCORE>(mp1), SHORT1FROMMP(mp2));
    case CM_REMOVERECORD:
        return h.RemoveRecord(static_cast<PRECORDCORE*>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    case CM_INVALIDATERECORD:
        return h.InvalidateRecord(static_cast<PRECORDCORE*>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    case CM_QUERYRECORDEMPHASIS:
        return h.QueryRecordEmphasis(static_cast<PRECORDCORE>(mp1), LONGFROMMP(mp2));
    case CM_SORTRECORD:
        return h.SortRecord(reinterpret_cast<PFNCNRSORT>(mp1), mp2);
    case CM_SETCNRINFO:
        return h.SetCnrInfo(static_cast<const CNRINFO*>(mp1), LONGFROMMP(mp2));
    case CM_QUERYCNRINFO:
        return h.QueryCnrInfo(static_cast<CNRINFO*>(mp1), SHORT1FROMMP(mp2));
    case CM_ALLOCDETAILFIELDINFO:
        return h.AllocFieldInfo(SHORT1FROMMP(mp1));
    case CM_INSERTDETAILFIELDINFO:
        return h.InsertFieldInfo(static_cast<PFIELDINFO>(mp1), static_cast<const FIELDINFOINSERT*>(mp2));
    case CM_REMOVEDETAILFIELDINFO:
        return h.RemoveFieldInfo(static_cast<PFIELDINFO*>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    case CM_FREEDETAILFIELDINFO:
        return h.FreeFieldInfo(static_cast<PFIELDINFO*>(mp1), SHORT1FROMMP(mp2));
    case CM_INVALIDATEDETAILFIELDINFO:
        CnrRelayoutLater(*this, kRelayoutRemeasure);
        return MrBool(true);
    case CM_ARRANGE:
        CnrArrangeIcons(*this);
        CnrRelayoutLater(*this, kRelayoutPlace);
        return MrBool(true);
    case CM_QUERYVIEWPORTRECT:
        return h.QueryViewportRect(static_cast<RECTL*>(mp1));
    case CM_SETRECORDEMPHASIS: {
        auto* record = static_cast<PRECORDCORE>(mp1);
        bool on = SHORT1FROMMP(mp2) != 0;
        // The low word of mp2 says on or off, the high word names the attributes.
        ULONG attrs = SHORT2FROMMP(mp2) & kEmphasisAttrs;
        if (record == nullptr) {
            // The container as a whole takes only source emphasis.
            if (!(attrs & CRA_SOURCE)) return MrBool(false);
            CnrAccess::SetSourceEmphasis(*this, on);
            CnrInvalidate(*this, nullptr);
            return MrBool(true);
        }
        if (!IsInsertedRecord(record)) return MrBool(false);
        // The changes are collected first, then repainted, and the owner is notified last, when
        // the container's state is already complete.
        std::vector<EmphasisChange> changes;
        CnrChangeEmphasis(*this, record, on, attrs, &changes);
        CnrRepaintChanges(*this, changes);
        CnrSendEmphasis(hwnd_, changes);  // may run program code: `this` is not used afterwards
        return MrBool(true);
    }
    default:
        return WinDefWindowProc(hwnd_, msg, mp1, mp2);
    }
}

// Does nothing when no display driver is installed. Calls that concern no particular record, such
// as Reordered and View, pass no list.
void CnrTellDriver(const Container& c, CnrChange what, std::span<RECORDCORE* const> records) {
    if (DisplayDriver* driver = CurrentDisplayDriver()) driver->ContainerRecordsChanged(c.Window(), what, records);
}

// ---- the window procedure ------------------------------------------------------------------
MRESULT ContainerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Handled before the lookup below, because the container state does not exist until this
    // message creates it. FALSE lets window creation go on.
    if (msg == WM_CREATE) {
        WindowInfo info;
        ULONG style = QueryWindowInfo(hwnd, &info) ? info.style : 0;
        SetControlState(hwnd, std::make_unique<Container>(hwnd, style));
        return MRFROMLONG(FALSE);
    }
    Container* c = ContainerFromWindow(hwnd);
    // Messages that arrive while the window has no container state get default handling.
    if (c == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_SIZE:
        // Laid out once, at the next layout, however often this comes; the
        // icons are re-flowed then unless one was placed by hand.
        CnrRelayoutLater(*c, kRelayoutPlace);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_PRESPARAMCHANGED:
        // A changed font alters text widths as well as positions, so the texts are measured again
        // and the records arranged anew.
        CnrRelayoutLater(*c, kRelayoutArrange | kRelayoutRemeasure);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2DBLCLK:
        // The input functions may run program code that destroys the container. They are given the
        // window handle, and `c` is not touched after they return.
        return CnrOnButton(hwnd, msg, mp1);
    case WM_BEGINDRAG:
        return CnrOnBeginDrag(hwnd, mp1);
    case WM_CHAR:
        return CnrOnChar(hwnd, mp1, mp2);
    case WM_CONTEXTMENU:
        return CnrOnContextMenu(hwnd, mp1, mp2);
    case driver::CM_PICKRECORD:
        CnrSelectRecord(hwnd, static_cast<PRECORDCORE>(mp1));
        // Answers TRUE whether or not the record was still in the container; for one that is not,
        // nothing is selected.
        return MRFROMLONG(TRUE);
    case WM_HELP:
        CnrKeyPress(hwnd, CnrKey::Help);
        return nullptr;
    default:
        // What is left goes to the CM_* switch, which passes messages it does not know to
        // WinDefWindowProc.
        return c->Message(msg, mp1, mp2);
    }
}

}  // namespace pm::internal
