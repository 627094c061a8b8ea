// Container input and notifications: what a click, a key or a drag does to
// selection and cursor, and the WM_CONTROL messages that tell the owner.
// Every entry point finishes its own state changes before it sends
// anything, because the owner may remove records or destroy the container
// while it handles a notification.
#include "cnr_impl.h"

namespace pm::internal {

namespace {

// False for extended selection as well as multiple, so Container::Impl::selected is kept up only
// when neither style is set.
bool SingleSelection(const Container& c) { return !(c.Style() & (CCS_MULTIPLESEL | CCS_EXTENDSEL)); }

// Merges by record, so a click that both selects and cursors a record leaves one entry with both
// bits and the owner gets one CN_EMPHASIS for it. A zero mask adds nothing.
void Note(std::vector<EmphasisChange>* changes, PRECORDCORE record, ULONG mask) {
    if (mask == 0) return;
    for (EmphasisChange& ch : *changes) {
        if (ch.record == record) {
            ch.mask |= mask;
            return;
        }
    }
    changes->push_back({record, mask});
}

// The user picked a record: it becomes selected (the only one, except with
// multiple selection, where a click toggles it) and cursored.
void UserSelect(Container& c, PRECORDCORE record, std::vector<EmphasisChange>* changes) {
    if (c.Style() & CCS_MULTIPLESEL) {
        CnrChangeEmphasis(c, record, !(record->flRecordAttr & CRA_SELECTED), CRA_SELECTED, changes);
    } else {
        // With extended selection no single record is remembered as selected, so all records are
        // walked to clear the others. With single selection CnrChangeEmphasis drops the old one
        // itself.
        if (!SingleSelection(c)) {
            for (PRECORDCORE r = c.FirstRecord(); r != nullptr; r = c.NextRecord(r)) {
                if (r != record && (r->flRecordAttr & CRA_SELECTED))
                    CnrChangeEmphasis(c, r, false, CRA_SELECTED, changes);
            }
        }
        CnrChangeEmphasis(c, record, true, CRA_SELECTED, changes);
    }
    CnrChangeEmphasis(c, record, true, CRA_CURSORED, changes);
}

// Moves the origin just enough to show the record whole (below the heading).
void ScrollIntoView(Container& c, PRECORDCORE record) {
    CnrRecordLayout l;
    if (!c.RecordLayout(record, &l)) return;
    SIZEL size = c.WindowSize();
    SIZEL view = c.ViewSize();
    POINTL o = c.Origin();
    // y grows upwards and the visible part hangs from the top of the window. With o.y 0, a window
    // 200 high, a heading of 20 and a view of 180, records show from 20 to 180.
    LONG visibleTop = o.y + size.cy - c.HeadingHeight();
    LONG visibleBottom = o.y + size.cy - view.cy;
    // The top is tested first, so a record that sticks out at both ends is aligned by its top
    // edge. With the visible top at 180, a record whose yTop is 200 moves the origin up by 20.
    if (l.bounds.yTop > visibleTop) {
        o.y += l.bounds.yTop - visibleTop;
    } else if (l.bounds.yBottom < visibleBottom) {
        o.y += l.bounds.yBottom - visibleBottom;
    }
    // Right edge first, then left, so a record wider than the view ends up showing its start: with
    // o.x 0 and a view of 100, a record from 50 to 250 gives 150, then 50.
    if (l.bounds.xRight > o.x + view.cx) o.x = l.bounds.xRight - view.cx;
    if (l.bounds.xLeft < o.x) o.x = l.bounds.xLeft;
    // The driver is told only when the origin really moved, and after ScrollTo, because it may ask
    // for the layout at once.
    if (o.x != c.Origin().x || o.y != c.Origin().y) {
        c.ScrollTo(o);
        CnrLayoutChanged(c);
    }
}

// Stops at the first or last record instead of returning null, so a page step past the end lands
// on the end. The callers pass a cursor that is not null.
PRECORDCORE Step(const Container& c, PRECORDCORE from, bool forward, LONG steps) {
    PRECORDCORE r = from;
    for (LONG i = 0; i < steps; ++i) {
        PRECORDCORE next = forward ? c.NextRecord(r) : c.PrevRecord(r);
        if (next == nullptr) break;
        r = next;
    }
    return r;
}

// Where a navigation key puts the cursor.
PRECORDCORE CursorTarget(Container& c, CnrKey key) {
    PRECORDCORE cursor = c.CursoredRecord();
    if (key == CnrKey::Home) return c.FirstRecord();
    if (key == CnrKey::End) return c.LastRecord();
    // Without a cursor every other navigation key starts at the first record. What is null here is
    // ignored by CnrMoveCursor.
    if (cursor == nullptr) return c.FirstRecord();
    LONG page = 1;
    if (key == CnrKey::PageUp || key == CnrKey::PageDown) {
        LONG row = c.RowHeight();
        // Whole rows that fit below the heading: a view of 210, a heading of 20 and rows of 20
        // give 9. At least 1, so that the key still moves in a very low window; a row height of 0
        // must not be divided by.
        page = row > 0 ? std::max<LONG>(1, (c.ViewSize().cy - c.HeadingHeight()) / row) : 1;
    }
    switch (key) {
    case CnrKey::Up:
    case CnrKey::Left:
        return Step(c, cursor, false, 1);
    case CnrKey::Down:
    case CnrKey::Right:
        return Step(c, cursor, true, 1);
    case CnrKey::PageUp:
        return Step(c, cursor, false, page);
    case CnrKey::PageDown:
        return Step(c, cursor, true, page);
    default:
        return cursor;
    }
}

// State, scrolling and repainting are finished before CnrSendEmphasis, and c is not used after it,
// since a handler may destroy the container. The mouse passes scroll false, the keyboard true.
void Select(HWND hwnd, PRECORDCORE record, bool scroll) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr || !c->IsInsertedRecord(record)) return;
    std::vector<EmphasisChange> changes;
    UserSelect(*c, record, &changes);
    if (scroll) ScrollIntoView(*c, record);
    CnrRepaintChanges(*c, changes);
    CnrSendEmphasis(hwnd, changes);
}

// Looks up the container and the record again, because after a double click the CN_EMPHASIS
// handlers have already run and may have removed either. A record no longer inserted is reported
// as null.
void SendEnter(HWND hwnd, PRECORDCORE record, bool key) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr) return;
    NOTIFYRECORDENTER enter{hwnd, key ? TRUE : FALSE, c->IsInsertedRecord(record) ? record : nullptr};
    CnrNotify(hwnd, CN_ENTER, &enter);
}

// The record the user points at: the topmost one at a window point of the
// record area, and only if the screen shows it there (the driver may not
// have drawn the current layout yet: right after a resize, a scroll or a
// refresh the picture is an older one). Anything else is the background.
PRECORDCORE HitRecord(HWND hwnd, POINTL pt) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr) return nullptr;
    const RECTL area = c->RecordArea();
    if (pt.x < area.xLeft || pt.x >= area.xRight || pt.y < area.yBottom || pt.y >= area.yTop) return nullptr;
    PRECORDCORE record = c->RecordAt(c->WindowToWorkspace(pt));
    DisplayDriver* driver = CurrentDisplayDriver();
    // Without a driver the layout alone decides.
    if (record != nullptr && driver != nullptr && !driver->RecordShownAt(hwnd, record, pt)) return nullptr;
    return record;
}

}  // namespace

// ---- emphasis and notifications ---------------------------------------------------------------
void CnrChangeEmphasis(Container& c, PRECORDCORE record, bool on, ULONG attrs, std::vector<EmphasisChange>* changes) {
    Container::Impl& d = CnrAccess::Impl(c);
    bool single = SingleSelection(c);
    // Single selection: the old record loses its emphasis before the new one gains it, and is
    // noted first, so the owner hears of the loss before the gain.
    if (on && (attrs & CRA_SELECTED) && single && d.selected && d.selected != record) {
        d.selected->flRecordAttr &= ~CRA_SELECTED;
        Note(changes, d.selected, CRA_SELECTED);
        d.selected = nullptr;
    }
    // One cursor in every selection mode, so this does not ask for the style.
    PRECORDCORE cursored = c.CursoredRecord();
    if (on && (attrs & CRA_CURSORED) && cursored && cursored != record) {
        cursored->flRecordAttr &= ~CRA_CURSORED;
        Note(changes, cursored, CRA_CURSORED);
        CnrAccess::SetCursored(c, nullptr);
    }
    ULONG before = record->flRecordAttr;
    ULONG after = on ? (before | attrs) : (before & ~attrs);
    record->flRecordAttr = after;
    if (attrs & CRA_SELECTED) {
        if (on && single) {
            d.selected = record;
        } else if (!on && d.selected == record) {
            d.selected = nullptr;
        }
    }
    if (attrs & CRA_CURSORED) {
        if (on) {
            CnrAccess::SetCursored(c, record);
        } else if (c.CursoredRecord() == record) {
            CnrAccess::SetCursored(c, nullptr);
        }
    }
    // Only bits that really changed are noted: selecting a record that is already selected gives
    // 0, and nothing is repainted or sent for it.
    Note(changes, record, before ^ after);
}

// Must run before CnrSendEmphasis, while the noted records are still known to exist. The driver
// hears of all of them in one call.
void CnrRepaintChanges(Container& c, const std::vector<EmphasisChange>& changes) {
    for (const EmphasisChange& ch : changes) CnrRepaintRecord(c, ch.record);
    if (changes.empty()) return;
    std::vector<RECORDCORE*> records;
    records.reserve(changes.size());
    for (const EmphasisChange& ch : changes) records.push_back(ch.record);
    CnrTellDriver(c, CnrChange::Emphasis, records);
}

void CnrSendEmphasis(HWND hwnd, const std::vector<EmphasisChange>& changes) {
    for (const EmphasisChange& ch : changes) {
        // Looked up again in each round: a handler may have destroyed the container, and then the
        // remaining changes are dropped.
        Container* c = ContainerFromWindow(hwnd);
        if (c == nullptr) return;
        if (!c->IsInsertedRecord(ch.record)) continue;  // removed by an earlier handler
        NOTIFYRECORDEMPHASIS n{hwnd, ch.record, ch.mask};
        CnrNotify(hwnd, CN_EMPHASIS, &n);
    }
}

// Sent, not posted, so mp2 may point to a structure on the caller's stack, and the owner's answer
// comes back as the result. Without an owner nothing is sent and the result is null.
MRESULT CnrNotify(HWND hwnd, USHORT code, MPARAM mp2) {
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    if (owner == 0) return nullptr;
    WindowInfo info;
    USHORT id = QueryWindowInfo(hwnd, &info) ? static_cast<USHORT>(info.id) : 0;
    return WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, code), mp2);
}

// ---- input entry points ----------------------------------------------------------------------
void CnrButton1Down(HWND hwnd, POINTL pt) {
    // A press on the background leaves selection and cursor as they are.
    if (PRECORDCORE record = HitRecord(hwnd, pt)) Select(hwnd, record, false);
}

void CnrButton1Up(HWND, POINTL) {}

void CnrButton1DblClk(HWND hwnd, POINTL pt) {
    // The hit is taken before Select sends anything. On the background CN_ENTER still goes out,
    // with a null record.
    PRECORDCORE record = HitRecord(hwnd, pt);
    if (record) Select(hwnd, record, false);
    SendEnter(hwnd, record, false);
}

void CnrSelectRecord(HWND hwnd, PRECORDCORE record) { Select(hwnd, record, true); }

void CnrContextMenu(HWND hwnd, POINTL pt) {
    if (ContainerFromWindow(hwnd) == nullptr) return;
    // The record under the pointer is only reported; neither selection nor cursor moves to it.
    CnrNotify(hwnd, CN_CONTEXTMENU, HitRecord(hwnd, pt));
}

void CnrKeyPress(HWND hwnd, CnrKey key) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr) return;
    // Backspace and a blank inside a search come before the reset below, which would forget the
    // text they work on.
    if (key == CnrKey::Backspace) {
        CnrTypeAheadBackspace(hwnd);
        return;
    }
    if (key == CnrKey::Space && CnrTypeAheadActive(*c)) {
        CnrTypeText(hwnd, " ");  // a blank inside a name being typed
        return;
    }
    CnrTypeAheadReset(*c);
    PRECORDCORE cursor = c->CursoredRecord();
    switch (key) {
    case CnrKey::Enter:
        SendEnter(hwnd, cursor, true);
        return;
    case CnrKey::Space:
        // Goes the way of a click, so with multiple selection Space toggles the cursored record.
        if (cursor) Select(hwnd, cursor, true);
        return;
    case CnrKey::ContextMenu:
        CnrNotify(hwnd, CN_CONTEXTMENU, cursor);
        return;
    case CnrKey::Help:
        CnrNotify(hwnd, CN_HELP, cursor);
        return;
    default:
        break;
    }
    // The target is worked out before anything is sent; c may be gone once this call returns.
    CnrMoveCursor(hwnd, CursorTarget(*c, key));
}

void CnrMoveCursor(HWND hwnd, PRECORDCORE target) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr || target == nullptr) return;
    // Extended selection takes the other branch: the target becomes the only selected record.
    if (c->Style() & CCS_MULTIPLESEL) {
        // Moving the cursor does not change a multiple selection.
        std::vector<EmphasisChange> changes;
        CnrChangeEmphasis(*c, target, true, CRA_CURSORED, &changes);
        ScrollIntoView(*c, target);
        CnrRepaintChanges(*c, changes);
        CnrSendEmphasis(hwnd, changes);
    } else {
        Select(hwnd, target, true);
    }
}

void CnrBeginDrag(HWND hwnd, POINTL pt) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr) return;
    PRECORDCORE record = HitRecord(hwnd, pt);
    CNRDRAGINIT init{hwnd, record, pt.x, pt.y, 0, 0};
    CnrRecordLayout l;
    if (record && c->RecordLayout(record, &l)) {
        // The offset runs from the pointer to the lower left corner of the icon, or of the whole
        // record where the layout has no icon. An icon at 40, 100 under a pointer at 50, 110 gives
        // -10, -10. On the background both stay 0.
        RECTL shown = c->WorkspaceToWindow(RectEmpty(l.icon) ? l.bounds : l.icon);
        init.cx = shown.xLeft - pt.x;
        init.cy = shown.yBottom - pt.y;
    }
    // Mapped in a copy, and only after the offsets were taken from the window point. If the
    // mapping fails, init keeps the window coordinates.
    POINTL desk = pt;
    if (WinMapWindowPoints(hwnd, HWND_DESKTOP, &desk, 1)) {
        init.x = desk.x;
        init.y = desk.y;
    }
    CnrNotify(hwnd, CN_INITDRAG, &init);
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

// ---- drag target ------------------------------------------------------------------------------
PRECORDCORE CnrRecordAtWindowPoint(HWND hwnd, POINTL pt) { return HitRecord(hwnd, pt); }

}  // namespace pm::driver

namespace pm::internal {

// The owner's answer goes back to the caller; a null record means the background.
MRESULT CnrDragOver(HWND hwnd, DRAGINFO* info, POINTL pt) {
    if (ContainerFromWindow(hwnd) == nullptr) return nullptr;
    CNRDRAGINFO cdi{info, HitRecord(hwnd, pt)};
    return CnrNotify(hwnd, CN_DRAGOVER, &cdi);
}

MRESULT CnrDrop(HWND hwnd, DRAGINFO* info, POINTL pt) {
    if (ContainerFromWindow(hwnd) == nullptr) return nullptr;
    // The target is looked up afresh at the drop point, not remembered from the last CnrDragOver.
    CNRDRAGINFO cdi{info, HitRecord(hwnd, pt)};
    return CnrNotify(hwnd, CN_DROP, &cdi);
}

void CnrDragLeave(HWND hwnd, DRAGINFO* info) {
    if (ContainerFromWindow(hwnd) == nullptr) return;
    // Nothing is under the pointer any more, so the record is null, and the owner's answer is not
    // passed on.
    CNRDRAGINFO cdi{info, nullptr};
    CnrNotify(hwnd, CN_DRAGLEAVE, &cdi);
}

}  // namespace pm::internal
