// Private parts of the container: record memory, item order, columns,
// layout cache and repaint requests. Shared by container*.cpp and cnr_*.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "container.h"

namespace pm::internal {

// Bookkeeping kept in the same block, just in front of each record. Only
// reached after the record was found in the live set, never through a
// pointer the program passed in unchecked.
struct alignas(16) RecordNode {
    RecordNode* prev = nullptr;  // item order, while inserted
    RecordNode* next = nullptr;
    ULONG cbExtra = 0;           // the program's own bytes behind the header
    bool inserted = false;
    // Width of the record's text, measured once per text and font.
    ULONG measuredGeneration = 0;  // 0: not measured
    CnrView measuredView = CnrView::Icon;
    LONG textWidth = 0;
};
inline constexpr std::size_t kRecordNodeSize = sizeof(RecordNode);
static_assert(kRecordNodeSize % alignof(RECORDCORE) == 0);

inline RECORDCORE* RecordOf(RecordNode* node) {
    return reinterpret_cast<RECORDCORE*>(reinterpret_cast<char*>(node) + kRecordNodeSize);
}
inline RecordNode* NodeOf(const RECORDCORE* record) {
    return reinterpret_cast<RecordNode*>(
        const_cast<char*>(reinterpret_cast<const char*>(record)) - kRecordNodeSize);
}

// One emphasis change to report (CN_EMPHASIS), made before any is sent.
struct EmphasisChange {
    PRECORDCORE record;
    ULONG mask;
};

struct Container::Impl {
    std::unordered_set<const RECORDCORE*> liveRecords;
    std::unordered_map<const FIELDINFO*, bool> liveFields;  // -> inserted
    RecordNode* head = nullptr;
    RecordNode* tail = nullptr;
    PRECORDCORE selected = nullptr;  // single selection: the one selected record

    // Layout cache, rebuilt on demand after any change.
    bool layoutDirty = true;
    ULONG measureGeneration = 1;  // bumped when texts or the font may have changed
    std::vector<CnrRecordLayout> layouts;  // item order
    std::unordered_map<const RECORDCORE*, std::size_t> layoutIndex;
    std::vector<CnrColumnLayout> columnLayouts;
    LONG headingHeight = 0;
    LONG rowHeight = 0;
    RECTL content{};
    SIZEL sizeAtLayout{};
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
// Repaint requests: every one goes through these two.
void CnrInvalidate(Container& c, const RECTL* workspaceRect);  // null: everything
void CnrLayoutChanged(Container& c);  // view, layout or content size changed
// Marks the layout stale (and, with remeasure, every text width).
void CnrMarkDirty(Container& c, bool remeasure);
// Arranges icon positions in rows (CCS_AUTOPOSITION, CM_ARRANGE).
void CnrArrangeIcons(Container& c);
// Applies a user's or the program's emphasis change to one record (single
// selection and the one cursor kept), collecting what changed.
void CnrChangeEmphasis(Container& c, PRECORDCORE record, bool on, ULONG attrs,
                       std::vector<EmphasisChange>* changes);
// Sends CN_EMPHASIS for each change whose record is still in the container.
void CnrSendEmphasis(HWND hwnd, const std::vector<EmphasisChange>& changes);
// Sends WM_CONTROL(id, code) with mp2 to the container's owner.
MRESULT CnrNotify(HWND hwnd, USHORT code, MPARAM mp2);

}  // namespace pm::internal
