// Container layout: where each record lies in each view, the one query for
// the records inside a rectangle, icon arrangement, detail cells, and the
// repaint requests to the display driver.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstring>
#include <string>

#include "cnr_impl.h"
#include "pm/driver.h"
#include "pm/pmtest.h"

namespace pm::internal {

CnrView CnrViewOf(ULONG flWindowAttr) {
    if (flWindowAttr & CV_DETAIL) return CnrView::Detail;
    if (flWindowAttr & CV_ICON) return CnrView::Icon;
    if (flWindowAttr & CV_NAME) return CnrView::Name;
    if (flWindowAttr & CV_TEXT) return CnrView::Text;
    return CnrView::Icon;
}

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

PCSZ CnrRecordText(const RECORDCORE* record, CnrView view) {
    PCSZ text = nullptr;
    switch (view) {
    case CnrView::Icon:
        text = record->pszIcon;
        break;
    case CnrView::Name:
        text = record->pszName;
        break;
    case CnrView::Text:
        text = record->pszText;
        break;
    case CnrView::Detail:
        break;
    }
    return text ? text : "";
}

}  // namespace pm::driver

namespace pm::internal {

namespace {

Container::Impl& D(Container& c) { return CnrAccess::Impl(c); }

bool SameSize(SIZEL a, SIZEL b) { return a.cx == b.cx && a.cy == b.cy; }
bool SameRect(const RECTL& a, const RECTL& b) {
    return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}
RECTL RectIntersect(const RECTL& a, const RECTL& b) {
    return {std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
}

LONG MeasureText(const Container& c, std::string_view text) {
    pmtest::CountWork(pmtest::Work::CnrMeasure);
    if (c.Metrics().textWidth) return c.Metrics().textWidth(text);
    LONG chars = 0;
    for (unsigned char ch : text) chars += (ch & 0xC0) != 0x80;  // characters, not bytes
    return chars * 6;
}

std::uint64_t HashText(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
    return h;
}

// Widths by text, for the whole container: thousands of processes run the
// same few programs, and shaping a text costs more than the rest of a
// record's merge. Bounded; dropped with the font.
LONG MemoWidth(Container& c, std::string_view text, std::uint64_t hash) {
    Container::Impl& d = D(c);
    if (d.memoGeneration != d.measureGeneration) {
        d.widthMemo.clear();
        d.memoGeneration = d.measureGeneration;
    }
    auto it = d.widthMemo.find(hash);
    if (it != d.widthMemo.end()) return it->second;
    if (d.widthMemo.size() >= kWidthMemoSize) d.widthMemo.clear();
    LONG width = MeasureText(c, text);
    d.widthMemo.emplace(hash, width);
    return width;
}

// A record's widths belong to one font; after a change they are all stale.
RecordNode* MeasuredNode(Container& c, const RECORDCORE* record) {
    RecordNode* node = NodeOf(record);
    ULONG generation = D(c).measureGeneration;
    if (node->measuredGeneration != generation) {
        node->measuredGeneration = generation;
        for (MeasuredWidth& w : node->textWidth) w.width = -1;
        for (MeasuredWidth& w : node->cells) w.width = -1;
    }
    return node;
}

// A width depends on nothing but the text and the font: a record's other
// texts are looked at before the text is measured.
LONG CachedWidth(Container& c, RecordNode* node, MeasuredWidth& cache, std::string_view text) {
    const std::uint64_t fullHash = HashText(text);
    const auto hash = static_cast<std::uint32_t>(fullHash);
    if (cache.width >= 0 && cache.textHash == hash) return cache.width;
    auto same = [hash](const MeasuredWidth& w) { return w.width >= 0 && w.textHash == hash; };
    const MeasuredWidth* known = std::find_if(std::begin(node->textWidth), std::end(node->textWidth), same);
    if (known == std::end(node->textWidth)) {
        known = std::find_if(std::begin(node->cells), std::end(node->cells), same);
        if (known == std::end(node->cells)) known = nullptr;
    }
    cache.width = known ? known->width : MemoWidth(c, text, fullHash);
    cache.textHash = hash;
    return cache.width;
}

std::size_t TextSlot(CnrView view) { return view == CnrView::Icon ? 0 : view == CnrView::Name ? 1 : 2; }

// The width of a record's text in a view, measured once per text and font.
LONG RecordTextWidth(Container& c, RECORDCORE* record, CnrView view) {
    RecordNode* node = MeasuredNode(c, record);
    return CachedWidth(c, node, node->textWidth[TextSlot(view)], CnrRecordText(record, view));
}

// The width the current layout gave a record's text: every layout of the
// icon, name and text views measures the record's text before placing it,
// and nothing measures it again until the layout is stale.
LONG LaidOutTextWidth(const RECORDCORE* record, CnrView view) {
    return std::max<LONG>(NodeOf(record)->textWidth[TextSlot(view)].width, 0);
}

// A detail cell's width, measured once per text and font.
LONG DetailCellWidth(Container& c, const FIELDINFO& f, RECORDCORE* r, std::size_t column) {
    if (f.flData & CFA_BITMAPORICON) return c.IconSize();
    if (!(f.flData & (CFA_STRING | CFA_ULONG))) return 0;
    char digits[16];
    std::string_view text = c.CellTextView(f, r, digits);
    if (column >= kCachedCells) return MeasureText(c, text);
    RecordNode* node = MeasuredNode(c, r);
    return CachedWidth(c, node, node->cells[column], text);
}

bool FlowOn(const Container& c) { return (c.WindowAttr() & CV_FLOW) != 0; }

// ---- one layout pass -----------------------------------------------------------------
// Collects what must be drawn again while the records are placed: records
// that are new, moved or marked, and (at the end) the places of records
// that are gone. Only the part inside the window counts.
class LayoutPass {
public:
    explicit LayoutPass(Container& c) : c_(c), d_(D(c)) {
        POINTL o = c.Origin();
        SIZEL size = c.WindowSize();
        visible_ = {o.x, o.y, o.x + size.cx, o.y + size.cy};
    }

    void Place(RECORDCORE* r, const RECTL& bounds) {
        RecordNode* node = NodeOf(r);
        std::uint32_t old = node->layoutSlot;
        node->layoutSlot = static_cast<std::uint32_t>(d_.layouts.size());
        d_.layouts.push_back({r, bounds});
        d_.content = RectUnion(d_.content, bounds);
        bool marked = node->repaint;
        node->repaint = false;
        if (d_.repaintAll) return;
        if (old < d_.previous.size() && d_.previous[old].record == r) {
            d_.previousMatched[old] = true;
            const RECTL& was = d_.previous[old].bounds;
            if (marked || !SameRect(was, bounds)) {
                Dirty(was);
                Dirty(bounds);
            }
        } else {
            Dirty(bounds);
        }
    }

    // The records of the previous layout that were not placed again.
    void Finish() {
        if (d_.repaintAll) {
            CnrInvalidate(c_, nullptr);
            return;
        }
        for (std::size_t i = 0; i < d_.previous.size(); ++i) {
            if (!d_.previousMatched[i]) Dirty(d_.previous[i].bounds);
        }
        if (!RectEmpty(dirty_)) CnrInvalidate(c_, &dirty_);
    }

private:
    void Dirty(const RECTL& r) {
        RECTL part = RectIntersect(r, visible_);
        if (!RectEmpty(part)) dirty_ = RectUnion(dirty_, part);
    }

    Container& c_;
    Container::Impl& d_;
    RECTL visible_{};
    RECTL dirty_{};
};

// ---- a record's rectangles --------------------------------------------------------
// The layout keeps a record's whole area only; these make its icon and
// text rectangles, once when it is placed and again when they are asked for.
static_assert(kCnrMiniIconSize > 0 && kCnrIconSize > 0, "an icon's rectangle is never empty");

// Icon view: the icon's lower left corner at `at`, the text centred under it.
CnrRecordLayout IconGeometry(const Container& c, RECORDCORE* r, POINTL at, LONG tw) {
    LONG icon = c.IconSize();
    LONG lh = c.Metrics().lineHeight;
    CnrRecordLayout l;
    l.record = r;
    l.icon = {at.x, at.y, at.x + icon, at.y + icon};
    if (tw > 0) {
        LONG left = at.x + icon / 2 - tw / 2;
        LONG top = at.y - kCnrGap / 2;
        l.text = {left, top - lh, left + tw, top};
    }
    l.bounds = RectUnion(l.icon, l.text);
    return l;
}

// Where IconGeometry put the icon of an area: its top is the area's top
// (the text lies below it), its left the area's, or further right by as
// much as a wider text reaches out on the left.
POINTL IconCorner(const Container& c, const RECTL& bounds, LONG tw) {
    LONG icon = c.IconSize();
    bool textShown = tw > 0 && c.Metrics().lineHeight > 0;
    LONG textReach = textShown ? std::max<LONG>(tw / 2 - icon / 2, 0) : 0;
    return {bounds.xLeft + textReach, bounds.yTop - icon};
}

// Name and text views: a row with its upper left corner at (x, top), the
// icon (name view) and the text side by side, each centred in the row.
CnrRecordLayout RowGeometry(const Container& c, RECORDCORE* r, CnrView view, LONG x, LONG top, LONG tw) {
    bool withIcon = view == CnrView::Name;
    LONG icon = withIcon ? c.IconSize() : 0;
    LONG lh = c.Metrics().lineHeight;
    LONG rowH = std::max(icon, lh);
    LONG width = withIcon ? icon + (tw > 0 ? kCnrGap + tw : 0) : std::max(tw, kCnrGap);
    CnrRecordLayout l;
    l.record = r;
    l.bounds = {x, top - rowH, x + width, top};
    if (withIcon) {
        LONG iconBottom = top - rowH + (rowH - icon) / 2;
        l.icon = {x, iconBottom, x + icon, iconBottom + icon};
    }
    if (tw > 0) {
        LONG left = x + (withIcon ? icon + kCnrGap : 0);
        LONG textBottom = top - rowH + (rowH - lh) / 2;
        l.text = {left, textBottom, left + tw, textBottom + lh};
    }
    return l;
}

// A placed record's rectangles, as the layout that placed it made them.
CnrRecordLayout Rectangles(const Container& c, const PlacedRecord& placed) {
    const CnrView view = c.View();
    if (view == CnrView::Detail) {
        CnrRecordLayout l;
        l.record = placed.record;
        l.bounds = placed.bounds;
        return l;
    }
    const LONG tw = LaidOutTextWidth(placed.record, view);
    if (view == CnrView::Icon) return IconGeometry(c, placed.record, IconCorner(c, placed.bounds, tw), tw);
    return RowGeometry(c, placed.record, view, placed.bounds.xLeft, placed.bounds.yTop, tw);
}

// ---- the views ------------------------------------------------------------------

// Name and text views: rows from the top of the window downwards; flowed,
// a new column starts when the next row would cross the bottom of the
// visible part of the window.
void RowViewLayout(Container& c, LayoutPass& pass, CnrView view, LONG windowHeight, LONG viewHeight) {
    Container::Impl& d = D(c);
    LONG icon = view == CnrView::Name ? c.IconSize() : 0;
    LONG rowH = std::max(icon, c.Metrics().lineHeight);
    LONG top = windowHeight - kCnrMargin;
    LONG bottom = windowHeight - viewHeight + kCnrMargin;
    LONG x = kCnrMargin, y = top, columnWidth = 0;
    bool columnEmpty = true;
    d.rowHeight = rowH + kCnrGap;
    for (RecordNode* n = d.head; n != nullptr; n = n->next) {
        RECORDCORE* r = RecordOf(n);
        LONG tw = RecordTextWidth(c, r, view);
        if (FlowOn(c) && !columnEmpty && y - rowH < bottom) {
            x += columnWidth + 2 * kCnrGap;
            y = top;
            columnWidth = 0;
        }
        const RECTL bounds = RowGeometry(c, r, view, x, y, tw).bounds;
        pass.Place(r, bounds);
        columnWidth = std::max(columnWidth, bounds.xRight - bounds.xLeft);
        columnEmpty = false;
        y -= d.rowHeight;
    }
}

void DetailViewLayout(Container& c, LayoutPass& pass, LONG windowHeight) {
    Container::Impl& d = D(c);
    LONG lh = c.Metrics().lineHeight;
    bool withIcon = false;
    LONG x = kCnrMargin;
    const std::vector<FIELDINFO*>& columns = c.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const FIELDINFO* f = columns[i];
        if (f->flData & CFA_INVISIBLE) continue;
        withIcon = withIcon || (f->flData & CFA_BITMAPORICON);
        LONG cx = static_cast<LONG>(f->cxWidth);
        if (cx == 0) {
            LONG widest = (f->flTitle & CFA_BITMAPORICON) ? c.IconSize() : MeasureText(c, Container::TitleText(*f));
            for (RecordNode* n = d.head; n != nullptr; n = n->next) {
                widest = std::max(widest, DetailCellWidth(c, *f, RecordOf(n), i));
            }
            cx = widest + 2 * kCnrCellPad;
        }
        d.columnLayouts.push_back({f, x, cx});
        x += cx;
    }
    d.headingHeight = (c.WindowAttr() & CA_DETAILSVIEWTITLES) ? lh + 2 * kCnrGap : 0;
    d.rowHeight = std::max(lh, withIcon ? c.IconSize() : 0) + kCnrGap;
    LONG y = windowHeight - (d.headingHeight ? d.headingHeight : kCnrMargin);
    for (RecordNode* n = d.head; n != nullptr; n = n->next) {
        pass.Place(RecordOf(n), {kCnrMargin, y - d.rowHeight, x, y});
        y -= d.rowHeight;
    }
    if (d.headingHeight)
        d.content = RectUnion(d.content, {kCnrMargin, windowHeight - d.headingHeight, x, windowHeight});
}

bool SameColumns(const std::vector<CnrColumnLayout>& a, const std::vector<CnrColumnLayout>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].field != b[i].field || a[i].xLeft != b[i].xLeft || a[i].cx != b[i].cx) return false;
    }
    return true;
}

// ---- icon arrangement ------------------------------------------------------------
using ArrangeKey = CnrArrangeKey;

ArrangeKey CurrentArrangeKey(const Container& c) {
    return {c.WindowSize().cy - kCnrMargin, c.ViewSize().cx - kCnrMargin, c.IconSize(), c.Metrics().lineHeight};
}

// Puts one icon in the next cell of the current row, or starts a new row.
void ArrangeOne(Container& c, RECORDCORE* r, const ArrangeKey& k, POINTL& next) {
    LONG rowStep = k.icon + kCnrGap / 2 + k.lineHeight + kCnrGap;
    LONG width = std::max(k.icon, RecordTextWidth(c, r, CnrView::Icon));
    if (next.x > kCnrMargin && next.x + width > k.wrapRight) {
        next.x = kCnrMargin;
        next.y -= rowStep;
    }
    r->ptlIcon = {next.x + (width - k.icon) / 2, next.y - k.icon};
    NodeOf(r)->arrangedAt = r->ptlIcon;
    next.x += width + 2 * kCnrGap;
}

void ArrangeAll(Container& c) {
    pmtest::CountWork(pmtest::Work::CnrArrangeAll);
    Container::Impl& d = D(c);
    ArrangeKey k = CurrentArrangeKey(c);
    POINTL next{kCnrMargin, k.top};
    for (RecordNode* n = d.head; n != nullptr; n = n->next) ArrangeOne(c, RecordOf(n), k, next);
    d.nextIcon = next;
    d.arrangedFor = k;
    d.arrangeValid = true;
    d.arrangeDirty = false;
    d.layoutDirty = true;
}

// CCS_AUTOPOSITION, icons placed by hand: a new window height moves the
// window's top, and every icon with it, so that each keeps its place as
// seen from the upper left corner.
void KeepIconsAtTheTop(Container& c, LONG top) {
    Container::Impl& d = D(c);
    const LONG dy = top - d.arrangedFor.top;
    d.arrangedFor.top = top;
    if (dy == 0) return;
    for (RecordNode* n = d.head; n != nullptr; n = n->next) {
        RecordOf(n)->ptlIcon.y += dy;
        n->arrangedAt.y += dy;
    }
    d.nextIcon.y += dy;
}

void Rebuild(Container& c) {
    Container::Impl& d = D(c);
    SIZEL size = c.WindowSize();
    SIZEL view = c.ViewSize();
    bool resized = !SameSize(size, d.sizeAtLayout) || !SameSize(view, d.viewAtLayout);
    if (!d.layoutDirty && !resized) return;
    pmtest::CountWork(pmtest::Work::CnrLayout);
    if (resized) d.repaintAll = true;
    if (c.Style() & CCS_AUTOPOSITION) {
        // A window of another size or another font re-flows the icons, but
        // never undoes what the user placed by hand (a scroll bar that comes
        // or goes with a drop changes the visible part, not the window).
        const ArrangeKey key = CurrentArrangeKey(c);
        if (d.arrangeValid && !(key == d.arrangedFor)) {
            d.arrangeDirty = true;
        } else if (!d.arrangeValid && !d.arrangeDirty) {
            KeepIconsAtTheTop(c, key.top);
        }
        if (d.arrangeDirty) ArrangeAll(c);
    }
    d.arrangeDirty = false;

    // The old table is the previous layout; the new one is made to measure
    // (no room left over from a burst).
    d.previous = std::move(d.layouts);
    if (d.repaintAll) std::vector<PlacedRecord>().swap(d.previous);
    d.previousMatched.assign(d.previous.size(), false);
    std::vector<CnrColumnLayout> oldColumns;
    oldColumns.swap(d.columnLayouts);
    LONG oldHeading = d.headingHeight;

    d.layouts = std::vector<PlacedRecord>();
    d.layouts.reserve(c.RecordCount());
    d.content = {};
    d.headingHeight = 0;
    d.rowHeight = 0;
    LayoutPass pass(c);
    switch (c.View()) {
    case CnrView::Icon:
        for (RecordNode* n = d.head; n != nullptr; n = n->next) {
            RECORDCORE* r = RecordOf(n);
            pass.Place(r, IconGeometry(c, r, r->ptlIcon, RecordTextWidth(c, r, CnrView::Icon)).bounds);
        }
        d.rowHeight = c.IconSize() + kCnrGap + c.Metrics().lineHeight;
        break;
    case CnrView::Name:
    case CnrView::Text:
        RowViewLayout(c, pass, c.View(), size.cy, view.cy);
        break;
    case CnrView::Detail:
        DetailViewLayout(c, pass, size.cy);
        break;
    }
    // Other column widths or headings move every cell.
    if (!SameColumns(oldColumns, d.columnLayouts) || oldHeading != d.headingHeight) d.repaintAll = true;
    pass.Finish();
    // Held only during the pass: a container of 20,000 records keeps no copy.
    std::vector<PlacedRecord>().swap(d.previous);
    std::vector<bool>().swap(d.previousMatched);
    d.repaintAll = false;
    d.sizeAtLayout = size;
    d.viewAtLayout = view;
    d.layoutDirty = false;
    d.changeReported = false;  // the next change is news to the driver again
}

}  // namespace

// ---- Container: layout queries ------------------------------------------------------
void Container::SetMetrics(CnrMetrics metrics) {
    metrics_ = std::move(metrics);
    CnrRelayoutLater(*this, kRelayoutArrange | kRelayoutRemeasure);
}

LONG Container::IconSize() const { return (flWindowAttr_ & CV_MINI) ? kCnrMiniIconSize : kCnrIconSize; }

SIZEL Container::WindowSize() const {
    // Asked on every insert and query: the position alone, no texts copied.
    SWP swp;
    if (!WinQueryWindowPos(hwnd_, &swp)) return {0, 0};
    return {swp.cx, swp.cy};
}

SIZEL Container::ViewSize() const {
    SIZEL size = WindowSize();
    if (impl_->viewSize.cx >= 0) size.cx = std::min(size.cx, impl_->viewSize.cx);
    if (impl_->viewSize.cy >= 0) size.cy = std::min(size.cy, impl_->viewSize.cy);
    return size;
}

void Container::SetViewSize(SIZEL size) {
    if (SameSize(size, impl_->viewSize)) return;
    impl_->viewSize = size;
    CnrRelayoutLater(*this, kRelayoutPlace);
}

bool Container::LayoutCurrent() const {
    return !impl_->layoutDirty && SameSize(WindowSize(), impl_->sizeAtLayout) &&
           SameSize(ViewSize(), impl_->viewAtLayout);
}

RECTL Container::ContentRect() {
    Rebuild(*this);
    impl_->changeReported = false;  // the driver has what it was told about
    return impl_->content;
}

void Container::RecordsInRect(const RECTL& area, const std::function<bool(const CnrRecordLayout&)>& visit) {
    Rebuild(*this);
    for (const PlacedRecord& placed : impl_->layouts) {
        if (RectsMeet(placed.bounds, area) && !visit(Rectangles(*this, placed))) return;
    }
}

PRECORDCORE Container::RecordAt(POINTL p) {
    PRECORDCORE hit = nullptr;
    // Later records are drawn over earlier ones: the last one hit is on top.
    RecordsInRect({p.x, p.y, p.x + 1, p.y + 1}, [&hit](const CnrRecordLayout& l) {
        hit = l.record;
        return true;
    });
    return hit;
}

RECTL Container::RecordArea() {
    const SIZEL size = WindowSize();
    const SIZEL view = ViewSize();
    return {0, size.cy - view.cy, view.cx, size.cy - HeadingHeight()};
}

bool Container::RecordLayout(const RECORDCORE* record, CnrRecordLayout* out) {
    if (!IsInsertedRecord(record)) return false;
    Rebuild(*this);
    std::uint32_t slot = NodeOf(record)->layoutSlot;
    if (slot >= impl_->layouts.size() || impl_->layouts[slot].record != record) return false;
    *out = Rectangles(*this, impl_->layouts[slot]);
    return true;
}

const std::vector<CnrColumnLayout>& Container::DetailColumns() {
    Rebuild(*this);
    return impl_->columnLayouts;
}

LONG Container::HeadingHeight() {
    Rebuild(*this);
    return impl_->headingHeight;
}

LONG Container::RowHeight() {
    Rebuild(*this);
    return impl_->rowHeight;
}

void Container::ScrollTo(POINTL origin) {
    origin_ = origin;
    CnrInvalidate(*this, nullptr);
}

RECTL Container::WorkspaceToWindow(const RECTL& r) const {
    return {r.xLeft - origin_.x, r.yBottom - origin_.y, r.xRight - origin_.x, r.yTop - origin_.y};
}

// ---- detail cells ---------------------------------------------------------------------
namespace {

// The PSZ fields of the header that a string column may name.
bool IsHeaderTextField(ULONG off) {
    return off == offsetof(RECORDCORE, pszIcon) || off == offsetof(RECORDCORE, pszText) ||
           off == offsetof(RECORDCORE, pszName) || off == offsetof(RECORDCORE, pszTree);
}

}  // namespace

std::string Container::CellText(const FIELDINFO& field, const RECORDCORE* record) const {
    char digits[16];
    return std::string(CellTextView(field, record, digits));
}

std::string_view Container::CellTextView(const FIELDINFO& field, const RECORDCORE* record, char (&digits)[16]) const {
    if (!IsLiveRecord(record)) return {};
    const char* base = reinterpret_cast<const char*>(record);
    std::size_t size = sizeof(RECORDCORE) + NodeOf(record)->cbExtra;
    std::size_t off = field.offStruct;
    if (field.flData & CFA_ULONG) {
        if (off + sizeof(ULONG) > size) return {};
        ULONG value;
        std::memcpy(&value, base + off, sizeof value);
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return {digits, static_cast<std::size_t>(end - digits)};
    }
    if (field.flData & CFA_STRING) {
        if (off < sizeof(RECORDCORE)) {
            if (!IsHeaderTextField(static_cast<ULONG>(off))) return {};
            PCSZ text;
            std::memcpy(&text, base + off, sizeof text);
            return text ? std::string_view(text) : std::string_view();
        }
        if (off >= size) return {};
        return {base + off, strnlen(base + off, size - off)};
    }
    return {};
}

HPOINTER Container::CellIcon(const FIELDINFO& field, const RECORDCORE* record) const {
    if (!(field.flData & CFA_BITMAPORICON) || !IsLiveRecord(record)) return 0;
    std::size_t size = sizeof(RECORDCORE) + NodeOf(record)->cbExtra;
    if (field.offStruct + sizeof(HPOINTER) > size) return 0;
    HPOINTER h;
    std::memcpy(&h, reinterpret_cast<const char*>(record) + field.offStruct, sizeof h);
    return h;
}

std::string Container::TitleText(const FIELDINFO& field) {
    if ((field.flTitle & CFA_BITMAPORICON) || field.pTitleData == nullptr) return {};
    return static_cast<PCSZ>(field.pTitleData);
}

// ---- shared helpers -------------------------------------------------------------------------
void CnrRelayoutLater(Container& c, unsigned what) {
    Container::Impl& d = D(c);
    if (what & kRelayoutArrange) CnrArrangeLater(c);
    if (what & (kRelayoutRepaintAll | kRelayoutRemeasure)) d.repaintAll = true;
    if (what & kRelayoutRemeasure) ++d.measureGeneration;
    d.layoutDirty = true;
    if (what & kRelayoutNow) {
        CnrLayoutChanged(c);
        return;
    }
    // One word to the driver until it asks for the content: a refresh that
    // inserts thousands of records costs it one update.
    if (d.changeReported) return;
    if (DisplayDriver* driver = CurrentDisplayDriver()) {
        d.changeReported = true;
        driver->WindowChanged(c.Window(), kChangedState);
    }
}

void CnrArrangeLater(Container& c) {
    if (!(c.Style() & CCS_AUTOPOSITION)) return;
    D(c).arrangeDirty = true;
    D(c).layoutDirty = true;
}

void CnrArrangeInserted(Container& c, const std::vector<RECORDCORE*>& batch, bool atEnd) {
    if (!(c.Style() & CCS_AUTOPOSITION)) return;
    Container::Impl& d = D(c);
    ArrangeKey k = CurrentArrangeKey(c);
    if (d.head == NodeOf(batch.front()) && d.tail == NodeOf(batch.back())) {
        // Nothing else in the container: a new arrangement starts.
        d.nextIcon = {kCnrMargin, k.top};
        d.arrangedFor = k;
        d.arrangeValid = true;
        d.arrangeDirty = false;
    } else if (!atEnd || d.arrangeDirty || !d.arrangeValid || !(k == d.arrangedFor)) {
        CnrArrangeLater(c);
        return;
    }
    for (RECORDCORE* r : batch) ArrangeOne(c, r, k, d.nextIcon);
}

void CnrArrangeIcons(Container& c) { ArrangeAll(c); }

void CnrNoteIconMoves(Container& c, const std::vector<RECORDCORE*>& records) {
    Container::Impl& d = D(c);
    if (!(c.Style() & CCS_AUTOPOSITION) || !d.arrangeValid) return;
    auto moved = [](const RECORDCORE* r) {
        const POINTL& at = NodeOf(r)->arrangedAt;
        return r->ptlIcon.x != at.x || r->ptlIcon.y != at.y;
    };
    if (records.empty()) {
        for (RecordNode* n = d.head; n != nullptr && d.arrangeValid; n = n->next) d.arrangeValid = !moved(RecordOf(n));
    } else {
        for (const RECORDCORE* r : records) d.arrangeValid = d.arrangeValid && !moved(r);
    }
}

void CnrRepaintRecord(Container& c, const RECORDCORE* record) {
    if (!c.IsInsertedRecord(record)) return;
    pmtest::CountWork(pmtest::Work::CnrRecordRepaint);
    Container::Impl& d = D(c);
    RecordNode* node = NodeOf(record);
    if (!c.LayoutCurrent()) {
        node->repaint = true;
        return;
    }
    if (node->layoutSlot < d.layouts.size() && d.layouts[node->layoutSlot].record == record) {
        CnrInvalidate(c, &d.layouts[node->layoutSlot].bounds);
    }
}

bool CnrRepaintInPlace(Container& c, const std::vector<RECORDCORE*>& records) {
    if (!c.LayoutCurrent()) return false;
    Container::Impl& d = D(c);
    const CnrView view = c.View();
    for (RECORDCORE* r : records) {
        const std::uint32_t slot = NodeOf(r)->layoutSlot;
        if (slot >= d.layouts.size() || d.layouts[slot].record != r) return false;
        const PlacedRecord& placed = d.layouts[slot];
        if (view == CnrView::Detail) {
            const std::vector<FIELDINFO*>& columns = c.Columns();
            std::size_t shown = 0;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const FIELDINFO* f = columns[i];
                if (f->flData & CFA_INVISIBLE) continue;
                if (shown >= d.columnLayouts.size()) return false;
                const CnrColumnLayout& col = d.columnLayouts[shown++];
                if (f->cxWidth == 0 && DetailCellWidth(c, *f, r, i) + 2 * kCnrCellPad > col.cx) return false;
            }
        } else {
            const LONG laidOut = LaidOutTextWidth(r, view);  // before the text is measured again
            if (view == CnrView::Icon) {
                const POINTL at = IconCorner(c, placed.bounds, laidOut);
                if (r->ptlIcon.x != at.x || r->ptlIcon.y != at.y) return false;
            }
            if (RecordTextWidth(c, r, view) != laidOut) return false;
        }
    }
    for (RECORDCORE* r : records) CnrRepaintRecord(c, r);
    return true;
}

void CnrInvalidate(Container& c, const RECTL* workspaceRect) {
    DisplayDriver* driver = CurrentDisplayDriver();
    if (driver == nullptr) return;
    if (workspaceRect == nullptr) {
        driver->Invalidate(c.Window(), nullptr);
    } else {
        RECTL r = c.WorkspaceToWindow(*workspaceRect);
        driver->Invalidate(c.Window(), &r);
    }
}

void CnrLayoutChanged(Container& c) {
    if (DisplayDriver* driver = CurrentDisplayDriver()) {
        D(c).changeReported = true;
        driver->WindowChanged(c.Window(), kChangedState);
    }
}

}  // namespace pm::internal
