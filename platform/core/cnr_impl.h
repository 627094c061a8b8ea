// Private parts of the container: record memory, item order, columns,
// layout cache and repaint requests. Shared by container*.cpp and cnr_*.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "container.h"
#include "pointer_set.h"
#include "pm/driver.h"

namespace pm::internal {

// Bookkeeping kept in the same block, just in front of each record. Only
// reached after the record was found in the live set, never through a
// pointer the program passed in unchecked.
// A text's measured width, kept with a hash of the text it was measured
// for: a record's text is measured again only when it changed (the program
// changes numbers without telling) or the font did.
struct MeasuredWidth {
    std::uint32_t textHash = 0;
    LONG width = -1;  // -1: not measured
};
inline constexpr std::size_t kCachedCells = 6;  // detail columns whose widths a record keeps
inline constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
inline constexpr std::size_t kWidthMemoSize = 16384;  // texts whose widths a container keeps

struct alignas(16) RecordNode {
    RecordNode* prev = nullptr;  // item order, while inserted
    RecordNode* next = nullptr;
    ULONG cbExtra = 0;  // the program's own bytes behind the header
    bool inserted = false;
    bool repaint = false;  // its area is to be drawn again at the next layout
    // Where the record is in the current layout (Container::Impl::layouts).
    std::uint32_t layoutSlot = kNoSlot;
    ULONG measuredGeneration = 0;       // font generation the widths below belong to
    MeasuredWidth textWidth[3];         // its text in the icon, name and text views
    MeasuredWidth cells[kCachedCells];  // its first detail cells
    POINTL arrangedAt{0, 0};            // where the last arrangement put its icon
};
inline constexpr std::size_t kRecordNodeSize = sizeof(RecordNode);
static_assert(kRecordNodeSize % alignof(RECORDCORE) == 0);

inline RECORDCORE* RecordOf(RecordNode* node) {
    return reinterpret_cast<RECORDCORE*>(reinterpret_cast<char*>(node) + kRecordNodeSize);
}
inline RecordNode* NodeOf(const RECORDCORE* record) {
    return reinterpret_cast<RecordNode*>(const_cast<char*>(reinterpret_cast<const char*>(record)) - kRecordNodeSize);
}

// A record's place in the current layout: the record and its whole area,
// 24 bytes. Its icon and text rectangles follow from these, the view, the
// metrics and the text width the layout measured (kept in its RecordNode);
// they are made again when the driver or a query asks.
struct PlacedRecord {
    RECORDCORE* record = nullptr;
    RECTL bounds{};
};

// One emphasis change to report (CN_EMPHASIS), made before any is sent.
struct EmphasisChange {
    PRECORDCORE record;
    ULONG mask;
};

// What an icon arrangement depends on besides the records' texts.
struct CnrArrangeKey {
    LONG top = 0, wrapRight = 0, icon = 0, lineHeight = 0;
    bool operator==(const CnrArrangeKey&) const = default;
};

// Finding a record by typing the start of its text: what was typed so far
// and when (the core's clock), so that a pause starts a new search.
struct CnrTypeAhead {
    std::string typed;  // UTF-8
    ULONG typedAtMs = 0;
};

// What the window procedure keeps between input messages: the button that
// went down last in the container (a drag with button 1 needs a record under
// it) and the first half of a character typed as two UTF-16 units.
struct CnrInputState {
    USHORT pressedButton = 0;  // 1 or 2
    char16_t highSurrogate = 0;
};

struct Container::Impl {
    PointerSet liveRecords;  // every record allocated and not yet freed
    // Blocks of freed records, kept for the next allocation of that size.
    static constexpr std::size_t kSpareBlocks = 16;
    std::vector<void*> spareBlocks;
    std::size_t spareBlockSize = 0;
    std::unordered_map<const FIELDINFO*, bool> liveFields;  // -> inserted
    RecordNode* head = nullptr;
    RecordNode* tail = nullptr;
    PRECORDCORE selected = nullptr;  // single selection: the one selected record

    // Layout cache. Changes only mark it stale; it is rebuilt once, when a
    // query, a paint or the driver's next update needs it.
    bool layoutDirty = true;
    bool repaintAll = true;                             // the next layout repaints everything
    bool changeReported = false;                        // the driver was told and has not asked yet
    ULONG measureGeneration = 1;                        // bumped when every text or the font may have changed
    std::unordered_map<std::uint64_t, LONG> widthMemo;  // text hash -> width, this font
    ULONG memoGeneration = 0;
    std::vector<PlacedRecord> layouts;  // item order; RecordNode::layoutSlot indexes it
    std::vector<CnrColumnLayout> columnLayouts;
    LONG headingHeight = 0;
    LONG rowHeight = 0;
    RECTL content{};
    SIZEL sizeAtLayout{};
    SIZEL viewAtLayout{};
    SIZEL viewSize{-1, -1};  // the driver's visible part of the window; -1: all of it

    // During a layout pass: what the previous layout put where, to repaint
    // only what moved. Its records are compared, never read: they may be
    // freed.
    std::vector<PlacedRecord> previous;
    std::vector<bool> previousMatched;

    // CCS_AUTOPOSITION: where the next appended icon goes. Stale after a
    // removal, a resize or a font change; then the next layout re-flows all.
    bool arrangeDirty = false;
    bool arrangeValid = false;  // nextIcon continues the current arrangement
    POINTL nextIcon{0, 0};      // x of the next icon's cell, top of its row
    CnrArrangeKey arrangedFor;

    CnrTypeAhead typeAhead;
    CnrInputState input;
};

// Access to the private parts for the container's own source files.
struct CnrAccess {
    static Container::Impl& Impl(Container& c) { return *c.impl_; }
    static void SetCursored(Container& c, PRECORDCORE r) { c.cursored_ = r; }
    static void SetSourceEmphasis(Container& c, bool on) { c.sourceEmphasis_ = on; }
    static void SetWindowAttr(Container& c, ULONG fl) { c.flWindowAttr_ = fl; }
    static void SetCount(Container& c, ULONG n) { c.count_ = n; }
    static std::vector<FIELDINFO*>& Columns(Container& c) { return c.columns_; }
    static void SetOrigin(Container& c, POINTL o) { c.origin_ = o; }
};

// ---- rectangles (xLeft <= x < xRight, yBottom <= y < yTop) ------------------------
inline bool RectEmpty(const RECTL& r) { return r.xLeft >= r.xRight || r.yBottom >= r.yTop; }
inline bool RectsMeet(const RECTL& a, const RECTL& b) {
    return a.xLeft < b.xRight && b.xLeft < a.xRight && a.yBottom < b.yTop && b.yBottom < a.yTop;
}
inline RECTL RectUnion(const RECTL& a, const RECTL& b) {
    if (RectEmpty(a)) return b;
    if (RectEmpty(b)) return a;
    return {std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
            std::max(a.yTop, b.yTop)};
}

// ---- shared helpers of the container's files ----------------------------------------
// Repaint requests: every one goes through these.
void CnrInvalidate(Container& c, const RECTL* workspaceRect);  // null: everything
// A record's area is drawn again: now when the layout is current, else when
// the next layout has placed it.
void CnrRepaintRecord(Container& c, const RECORDCORE* record);
// The view, the origin or the window changed: the driver updates its scroll
// bars (and asks for the layout) at once.
void CnrLayoutChanged(Container& c);
// What a change asks of the next layout besides placing every record again.
inline constexpr unsigned kRelayoutPlace = 0;
inline constexpr unsigned kRelayoutArrange = 1u << 0;     // CCS_AUTOPOSITION: arrange the icons again
inline constexpr unsigned kRelayoutRepaintAll = 1u << 1;  // draw the whole window again
inline constexpr unsigned kRelayoutRemeasure = 1u << 2;   // measure every text again (draws everything)
inline constexpr unsigned kRelayoutNow = 1u << 3;  // the view changed: the driver updates its scroll bars at once
// The one way a change reaches the layout: the icons arranged later, what to
// draw marked, the layout marked stale, and the driver told (once until it
// asks for the content again, unless kRelayoutNow).
void CnrRelayoutLater(Container& c, unsigned what);
// CCS_AUTOPOSITION: the icons are arranged again at the next layout.
void CnrArrangeLater(Container& c);
// CCS_AUTOPOSITION: places records just appended at the end after the last
// icon; records put anywhere else arrange everything at the next layout.
void CnrArrangeInserted(Container& c, const std::vector<RECORDCORE*>& batch, bool atEnd);
// CCS_AUTOPOSITION: an icon the program moved (records empty: any record)
// stays where it is until the next insert or removal arranges them all.
void CnrNoteIconMoves(Container& c, const std::vector<RECORDCORE*>& records);
// Arranges every icon in rows now (CM_ARRANGE).
void CnrArrangeIcons(Container& c);
// Applies a user's or the program's emphasis change to one record (single
// selection and the one cursor kept), collecting what changed.
void CnrChangeEmphasis(Container& c, PRECORDCORE record, bool on, ULONG attrs, std::vector<EmphasisChange>* changes);
// Records whose shown values changed but whose place and size did not (a
// number in a detail cell, say): each is drawn again where it is, without a
// new layout. False, with nothing drawn, when the layout is not current or
// a record no longer fits its place (a moved icon, a text or a cell grown
// wider than its column); the caller then lays them out again.
bool CnrRepaintInPlace(Container& c, const std::vector<RECORDCORE*>& records);
// Draws again the records whose emphasis changed.
void CnrRepaintChanges(Container& c, const std::vector<EmphasisChange>& changes);
// Sends CN_EMPHASIS for each change whose record is still in the container.
void CnrSendEmphasis(HWND hwnd, const std::vector<EmphasisChange>& changes);
// Moves the cursor to a record as the arrow keys do: it becomes the
// selected record too (except with multiple selection), is scrolled into
// view, and the owner hears of every emphasis change.
void CnrMoveCursor(HWND hwnd, PRECORDCORE target);
// Type-ahead (cnr_typeahead.cpp): whether a search is going on (typed text
// without a pause since), and forgetting it (a navigation key).
bool CnrTypeAheadActive(Container& c);
void CnrTypeAheadReset(Container& c);
void CnrTypeAheadBackspace(HWND hwnd);
// Tells the display driver what happened to the records (accessibility).
void CnrTellDriver(const Container& c, CnrChange what, std::span<RECORDCORE* const> records = {});
// Sends WM_CONTROL(id, code) with mp2 to the container's owner.
MRESULT CnrNotify(HWND hwnd, USHORT code, MPARAM mp2);

// The window procedure's input messages (cnr_input_messages.cpp).
MRESULT CnrOnButton(HWND hwnd, ULONG msg, MPARAM mp1);
MRESULT CnrOnBeginDrag(HWND hwnd, MPARAM mp1);
MRESULT CnrOnChar(HWND hwnd, MPARAM mp1, MPARAM mp2);
MRESULT CnrOnContextMenu(HWND hwnd, MPARAM mp1, MPARAM mp2);

}  // namespace pm::internal
