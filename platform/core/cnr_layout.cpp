// Container layout: where each record lies in each view, the one query for
// the records inside a rectangle, icon arrangement, detail cells, and the
// repaint requests to the display driver.
#include <cstring>
#include <string>

#include "cnr_impl.h"
#include "pm/driver.h"

namespace pm::internal {

CnrView CnrViewOf(ULONG flWindowAttr) {
    if (flWindowAttr & CV_DETAIL) return CnrView::Detail;
    if (flWindowAttr & CV_ICON) return CnrView::Icon;
    if (flWindowAttr & CV_NAME) return CnrView::Name;
    if (flWindowAttr & CV_TEXT) return CnrView::Text;
    return CnrView::Icon;
}

PCSZ CnrRecordText(const RECORDCORE* record, CnrView view) {
    PCSZ text = nullptr;
    switch (view) {
    case CnrView::Icon: text = record->pszIcon; break;
    case CnrView::Name: text = record->pszName; break;
    case CnrView::Text: text = record->pszText; break;
    case CnrView::Detail: break;
    }
    return text ? text : "";
}

namespace {

Container::Impl& D(Container& c) { return CnrAccess::Impl(c); }

LONG MeasureText(const Container& c, std::string_view text) {
    if (c.Metrics().textWidth) return c.Metrics().textWidth(text);
    LONG chars = 0;
    for (unsigned char ch : text) chars += (ch & 0xC0) != 0x80;  // characters, not bytes
    return chars * 6;
}

// The width of a record's text in a view, measured once per text and font.
LONG RecordTextWidth(Container& c, RECORDCORE* record, CnrView view) {
    RecordNode* node = NodeOf(record);
    ULONG generation = D(c).measureGeneration;
    if (node->measuredGeneration != generation || node->measuredView != view) {
        node->textWidth = MeasureText(c, CnrRecordText(record, view));
        node->measuredGeneration = generation;
        node->measuredView = view;
    }
    return node->textWidth;
}

bool FlowOn(const Container& c) { return (c.WindowAttr() & CV_FLOW) != 0; }

// ---- the views ------------------------------------------------------------------
CnrRecordLayout IconViewLayout(Container& c, RECORDCORE* r) {
    LONG icon = c.IconSize();
    LONG lh = c.Metrics().lineHeight;
    LONG tw = RecordTextWidth(c, r, CnrView::Icon);
    CnrRecordLayout l;
    l.record = r;
    l.icon = {r->ptlIcon.x, r->ptlIcon.y, r->ptlIcon.x + icon, r->ptlIcon.y + icon};
    if (tw > 0) {
        LONG left = r->ptlIcon.x + icon / 2 - tw / 2;
        LONG top = r->ptlIcon.y - kCnrGap / 2;
        l.text = {left, top - lh, left + tw, top};
    }
    l.bounds = RectUnion(l.icon, l.text);
    return l;
}

// Name and text views: rows from the top of the window downwards; flowed,
// a new column starts when the next row would cross the window's bottom.
void RowViewLayout(Container& c, CnrView view, LONG windowHeight) {
    Container::Impl& d = D(c);
    bool withIcon = view == CnrView::Name;
    LONG icon = withIcon ? c.IconSize() : 0;
    LONG lh = c.Metrics().lineHeight;
    LONG rowH = std::max(icon, lh);
    LONG top = windowHeight - kCnrMargin;
    LONG x = kCnrMargin, y = top, columnWidth = 0;
    bool columnEmpty = true;
    d.rowHeight = rowH + kCnrGap;
    for (RecordNode* n = d.head; n != nullptr; n = n->next) {
        RECORDCORE* r = RecordOf(n);
        LONG tw = RecordTextWidth(c, r, view);
        LONG width = withIcon ? icon + (tw > 0 ? kCnrGap + tw : 0) : std::max(tw, kCnrGap);
        if (FlowOn(c) && !columnEmpty && y - rowH < kCnrMargin) {
            x += columnWidth + 2 * kCnrGap;
            y = top;
            columnWidth = 0;
        }
        CnrRecordLayout l;
        l.record = r;
        l.bounds = {x, y - rowH, x + width, y};
        if (withIcon) {
            LONG iconBottom = y - rowH + (rowH - icon) / 2;
            l.icon = {x, iconBottom, x + icon, iconBottom + icon};
        }
        if (tw > 0) {
            LONG left = x + (withIcon ? icon + kCnrGap : 0);
            LONG bottom = y - rowH + (rowH - lh) / 2;
            l.text = {left, bottom, left + tw, bottom + lh};
        }
        d.layouts.push_back(l);
        columnWidth = std::max(columnWidth, width);
        columnEmpty = false;
        y -= d.rowHeight;
    }
}

LONG CellWidth(Container& c, const FIELDINFO& f, const RECORDCORE* r) {
    if (f.flData & CFA_BITMAPORICON) return c.IconSize();
    if (f.flData & (CFA_STRING | CFA_ULONG)) return MeasureText(c, c.CellText(f, r));
    return 0;
}

void DetailViewLayout(Container& c, LONG windowHeight) {
    Container::Impl& d = D(c);
    LONG lh = c.Metrics().lineHeight;
    bool withIcon = false;
    LONG x = kCnrMargin;
    for (const FIELDINFO* f : c.Columns()) {
        if (f->flData & CFA_INVISIBLE) continue;
        withIcon = withIcon || (f->flData & CFA_BITMAPORICON);
        LONG cx = static_cast<LONG>(f->cxWidth);
        if (cx == 0) {
            LONG widest = (f->flTitle & CFA_BITMAPORICON) ? c.IconSize() : MeasureText(c, Container::TitleText(*f));
            for (RecordNode* n = d.head; n != nullptr; n = n->next) widest = std::max(widest, CellWidth(c, *f, RecordOf(n)));
            cx = widest + 2 * kCnrCellPad;
        }
        d.columnLayouts.push_back({f, x, cx});
        x += cx;
    }
    d.headingHeight = (c.WindowAttr() & CA_DETAILSVIEWTITLES) ? lh + 2 * kCnrGap : 0;
    d.rowHeight = std::max(lh, withIcon ? c.IconSize() : 0) + kCnrGap;
    LONG y = windowHeight - (d.headingHeight ? d.headingHeight : kCnrMargin);
    for (RecordNode* n = d.head; n != nullptr; n = n->next) {
        CnrRecordLayout l;
        l.record = RecordOf(n);
        l.bounds = {kCnrMargin, y - d.rowHeight, x, y};
        d.layouts.push_back(l);
        y -= d.rowHeight;
    }
    if (d.headingHeight) d.content = {kCnrMargin, windowHeight - d.headingHeight, x, windowHeight};
}

void Rebuild(Container& c) {
    Container::Impl& d = D(c);
    SIZEL size = c.WindowSize();
    if (!d.layoutDirty && size.cx == d.sizeAtLayout.cx && size.cy == d.sizeAtLayout.cy) return;
    d.layouts.clear();
    d.layouts.reserve(c.RecordCount());
    d.layoutIndex.clear();
    d.columnLayouts.clear();
    d.content = {};
    d.headingHeight = 0;
    d.rowHeight = 0;
    switch (c.View()) {
    case CnrView::Icon:
        for (RecordNode* n = d.head; n != nullptr; n = n->next) d.layouts.push_back(IconViewLayout(c, RecordOf(n)));
        d.rowHeight = c.IconSize() + kCnrGap + c.Metrics().lineHeight;
        break;
    case CnrView::Name:
    case CnrView::Text: RowViewLayout(c, c.View(), size.cy); break;
    case CnrView::Detail: DetailViewLayout(c, size.cy); break;
    }
    for (std::size_t i = 0; i < d.layouts.size(); ++i) {
        d.layoutIndex.emplace(d.layouts[i].record, i);
        d.content = RectUnion(d.content, d.layouts[i].bounds);
    }
    d.sizeAtLayout = size;
    d.layoutDirty = false;
}

}  // namespace

// ---- Container: layout queries ------------------------------------------------------
void Container::SetMetrics(CnrMetrics metrics) {
    metrics_ = std::move(metrics);
    CnrMarkDirty(*this, true);
    if (style_ & CCS_AUTOPOSITION) CnrArrangeIcons(*this);
    CnrLayoutChanged(*this);
    CnrInvalidate(*this, nullptr);
}

LONG Container::IconSize() const { return (flWindowAttr_ & CV_MINI) ? kCnrMiniIconSize : kCnrIconSize; }

SIZEL Container::WindowSize() const {
    WindowInfo info;
    if (!QueryWindowInfo(hwnd_, &info)) return {0, 0};
    return {info.cx, info.cy};
}

RECTL Container::ContentRect() {
    Rebuild(*this);
    return impl_->content;
}

void Container::RecordsInRect(const RECTL& area, const std::function<bool(const CnrRecordLayout&)>& visit) {
    Rebuild(*this);
    for (const CnrRecordLayout& l : impl_->layouts) {
        if (RectsMeet(l.bounds, area) && !visit(l)) return;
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

bool Container::RecordLayout(const RECORDCORE* record, CnrRecordLayout* out) {
    if (!IsInsertedRecord(record)) return false;
    Rebuild(*this);
    auto it = impl_->layoutIndex.find(record);
    if (it == impl_->layoutIndex.end()) return false;
    *out = impl_->layouts[it->second];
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
    if (!IsLiveRecord(record)) return {};
    const char* base = reinterpret_cast<const char*>(record);
    std::size_t size = sizeof(RECORDCORE) + NodeOf(record)->cbExtra;
    std::size_t off = field.offStruct;
    if (field.flData & CFA_ULONG) {
        if (off + sizeof(ULONG) > size) return {};
        ULONG value;
        std::memcpy(&value, base + off, sizeof value);
        return std::to_string(value);
    }
    if (field.flData & CFA_STRING) {
        if (off < sizeof(RECORDCORE)) {
            if (!IsHeaderTextField(static_cast<ULONG>(off))) return {};
            PCSZ text;
            std::memcpy(&text, base + off, sizeof text);
            return text ? std::string(text) : std::string();
        }
        if (off >= size) return {};
        return std::string(base + off, strnlen(base + off, size - off));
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
void CnrMarkDirty(Container& c, bool remeasure) {
    D(c).layoutDirty = true;
    if (remeasure) ++D(c).measureGeneration;
}

void CnrArrangeIcons(Container& c) {
    Container::Impl& d = D(c);
    SIZEL size = c.WindowSize();
    LONG icon = c.IconSize();
    LONG rowStep = icon + kCnrGap / 2 + c.Metrics().lineHeight + kCnrGap;
    LONG x = kCnrMargin, top = size.cy - kCnrMargin;
    for (RecordNode* n = d.head; n != nullptr; n = n->next) {
        RECORDCORE* r = RecordOf(n);
        LONG width = std::max(icon, RecordTextWidth(c, r, CnrView::Icon));
        if (x > kCnrMargin && x + width > size.cx - kCnrMargin) {
            x = kCnrMargin;
            top -= rowStep;
        }
        r->ptlIcon = {x + (width - icon) / 2, top - icon};
        x += width + 2 * kCnrGap;
    }
    d.layoutDirty = true;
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
    if (DisplayDriver* driver = CurrentDisplayDriver()) driver->WindowChanged(c.Window(), kChangedState);
}

}  // namespace pm::internal
