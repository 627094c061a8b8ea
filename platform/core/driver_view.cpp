// The container's and the menus' views for a display driver
// (pm/driver_view.h): thin calls into the control's state, no copies.
#include "pm/driver_view.h"

#include "container.h"
#include "menu.h"

namespace pm::driver {

using internal::Container;

// The methods that go through c_ do so without testing it, so they need a view that was made from
// a real container window.
ContainerView ContainerView::Of(HWND hwnd) { return ContainerView(internal::ContainerFromWindow(hwnd)); }

HWND ContainerView::Window() const { return c_->Window(); }
ULONG ContainerView::WindowAttr() const { return c_->WindowAttr(); }
CnrView ContainerView::View() const { return c_->View(); }
bool ContainerView::SourceEmphasis() const { return c_->SourceEmphasis(); }
PRECORDCORE ContainerView::CursoredRecord() const { return c_->CursoredRecord(); }
ULONG ContainerView::RecordCount() const { return c_->RecordCount(); }
PRECORDCORE ContainerView::FirstRecord() const { return c_->FirstRecord(); }
PRECORDCORE ContainerView::NextRecord(const RECORDCORE* record) const { return c_->NextRecord(record); }
bool ContainerView::IsInsertedRecord(const RECORDCORE* record) const { return c_->IsInsertedRecord(record); }
// Handed on by reference: a caller that needs the list beyond a change to the container has to
// copy it.
const std::vector<FIELDINFO*>& ContainerView::Columns() const { return c_->Columns(); }
POINTL ContainerView::Origin() const { return c_->Origin(); }
LONG ContainerView::IconSize() const { return c_->IconSize(); }

RECTL ContainerView::ContentRect() const { return c_->ContentRect(); }
// The visitor goes to the container unchanged, and its bool result is for the container to
// interpret; nothing is collected here.
void ContainerView::RecordsInRect(const RECTL& area, const std::function<bool(const CnrRecordLayout&)>& visit) const {
    c_->RecordsInRect(area, visit);
}
// Both the result and the contents of *out come from the container, and out is passed on without a
// null test.
bool ContainerView::RecordLayout(const RECORDCORE* record, CnrRecordLayout* out) const {
    return c_->RecordLayout(record, out);
}
const std::vector<CnrColumnLayout>& ContainerView::DetailColumns() const { return c_->DetailColumns(); }
LONG ContainerView::HeadingHeight() const { return c_->HeadingHeight(); }
LONG ContainerView::RowHeight() const { return c_->RowHeight(); }
bool ContainerView::LayoutCurrent() const { return c_->LayoutCurrent(); }
// This takes a point from window to workspace coordinates, whereas WorkspaceToWindow takes a
// rectangle the other way, so the two are not interchangeable.
POINTL ContainerView::WindowToWorkspace(POINTL window) const { return c_->WindowToWorkspace(window); }
RECTL ContainerView::WorkspaceToWindow(const RECTL& r) const { return c_->WorkspaceToWindow(r); }

std::string ContainerView::CellText(const FIELDINFO& field, const RECORDCORE* record) const {
    return c_->CellText(field, record);
}
// The view returned owns no characters. The caller supplies digits and must keep it alive as long
// as the view, and the array reference makes the compiler insist on exactly 16 chars. CellText
// returns a string of its own instead.
std::string_view ContainerView::CellTextView(const FIELDINFO& field, const RECORDCORE* record,
                                             char (&digits)[16]) const {
    return c_->CellTextView(field, record, digits);
}
HPOINTER ContainerView::CellIcon(const FIELDINFO& field, const RECORDCORE* record) const {
    return c_->CellIcon(field, record);
}
// Asks the class rather than c_, so the title depends on the field alone and not on a particular
// container.
std::string ContainerView::TitleText(const FIELDINFO& field) { return Container::TitleText(field); }

// Const covers the view, not the container behind it, which this and the next two methods do
// change. The metrics arrive by value and are moved on, saving a second copy.
void ContainerView::SetMetrics(CnrMetrics metrics) const { c_->SetMetrics(std::move(metrics)); }
void ContainerView::SetViewSize(SIZEL size) const { c_->SetViewSize(size); }
void ContainerView::ScrollTo(POINTL origin) const { c_->ScrollTo(origin); }

// Null means that the window is no menu, while a menu without items gives a pointer to an empty
// vector. The vector belongs to the menu, so the pointer must not be kept beyond the menu's life.
const std::vector<MenuItemState>* MenuItems(HWND hwndMenu) {
    const internal::Menu* menu = internal::MenuFromWindow(hwndMenu);
    return menu ? &menu->Items() : nullptr;
}

// A window that is no menu gives 0 here; MenuItems can tell that case apart by its null result.
USHORT MenuDefaultItem(HWND hwndMenu) {
    const internal::Menu* menu = internal::MenuFromWindow(hwndMenu);
    return menu ? menu->DefaultItemId() : 0;
}

}  // namespace pm::driver
