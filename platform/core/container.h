// The container control's state, layout and input, for the window
// procedure and for the display driver. No drawing here: the driver asks
// for rectangles and texts and draws them; it forwards user input through
// the entry points at the end, which change emphasis and notify the owner.
//
// Coordinates
//   Workspace: PM orientation (x right, y up), independent of scrolling.
//     Icon positions (RECORDCORE::ptlIcon) are workspace points (the lower
//     left corner of the icon). The views laid out in rows (name, text,
//     detail) put their first row at the top of the window, so their rows
//     run downwards from y = window height and may reach negative y.
//   Window: PM orientation, origin at the lower left of the container
//     window. window = workspace - origin, where origin (CNRINFO ptlOrigin,
//     Origin() below) is the workspace point shown at the window's lower
//     left; it starts at (0, 0). The driver flips y once, when it draws.
//
// Threading: everything here runs on the container window's thread (the
// driver's thread). Records handed out are live until the driver returns
// to its event loop; a removed or freed record is never handed out again.
// Repaint requests go to pm::CurrentDisplayDriver(): Invalidate(hwnd, rect
// in window coordinates or null for all) for drawing, WindowChanged(hwnd,
// kChangedState) when the layout, the view or the content size changed
// (scroll ranges must be updated).
//
// Cost: inserting, removing or invalidating records only marks the layout
// stale and tells the driver once. The layout is made again, in one pass
// over the records, when something asks for it (a query, hit testing,
// painting, the driver's update); that pass repaints only the area whose
// contents moved. Text widths are measured once per text and font.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "internal.h"

namespace pm::internal {

// ---- views ----------------------------------------------------------------------
// The view that the window attributes select (detail before icon before
// name before text; none of them: icon).
CnrView CnrViewOf(ULONG flWindowAttr);

// ---- metrics --------------------------------------------------------------------------
// CnrMetrics (pm/driver_view.h): the driver installs real metrics when the
// container is created and whenever its font (PP_FONTNAMESIZE) changes;
// without a driver a fixed-width stand-in is used (6 pels per character,
// lines 12 pels high).

// ---- geometry constants (pels) --------------------------------------------------------
inline constexpr LONG kCnrIconSize = 32;      // icons in the icon, name and detail views
inline constexpr LONG kCnrMiniIconSize = 16;  // with CV_MINI
inline constexpr LONG kCnrGap = 4;            // between parts of a record and between records
inline constexpr LONG kCnrMargin = 4;         // around the workspace

// ---- layout results -----------------------------------------------------------------------

// ---- the container ----------------------------------------------------------------------------
class Container;
// The container state of a WC_CONTAINER window, or null.
Container* ContainerFromWindow(HWND hwnd);

class Container : public ControlState {
public:
    explicit Container(HWND hwnd, ULONG style);
    ~Container() override;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    HWND Window() const { return hwnd_; }
    ULONG Style() const { return style_; }

    // -- state for drawing ----------------------------------------------------------------
    ULONG WindowAttr() const { return flWindowAttr_; }
    CnrView View() const { return CnrViewOf(flWindowAttr_); }
    bool SourceEmphasis() const { return sourceEmphasis_; }  // whole container (CRA_SOURCE on null)
    PRECORDCORE CursoredRecord() const { return cursored_; }
    ULONG RecordCount() const { return count_; }
    // Records in item order (also the painting order: later ones on top).
    PRECORDCORE FirstRecord() const;
    PRECORDCORE LastRecord() const;
    // Neighbours in item order; null at either end or for a record that is
    // not in the container.
    PRECORDCORE NextRecord(const RECORDCORE* record) const;
    PRECORDCORE PrevRecord(const RECORDCORE* record) const;
    // Inserted detail columns, left to right (invisible ones included).
    const std::vector<FIELDINFO*>& Columns() const { return columns_; }
    POINTL Origin() const { return origin_; }
    SIZEL WindowSize() const;  // the container window's current size
    // The part of the window that shows records, from its upper left corner
    // (the driver's scroll bars take the rest); the whole window by default.
    SIZEL ViewSize() const;
    void SetViewSize(SIZEL size);

    // -- layout -------------------------------------------------------------------------------
    void SetMetrics(CnrMetrics metrics);
    const CnrMetrics& Metrics() const { return metrics_; }
    LONG IconSize() const;  // kCnrIconSize, or kCnrMiniIconSize with CV_MINI
    // Bounding box of every record (and of the heading row in the detail
    // view), workspace coordinates; all zero when empty. Scroll ranges are
    // this box joined with the window's own area at origin (0, 0).
    RECTL ContentRect();
    // The one query for painting, hit testing and selection: every record
    // whose bounds meet `area` (workspace coordinates; a 1x1 rectangle for
    // a point), in item order. Stops when `visit` returns false.
    void RecordsInRect(const RECTL& area, const std::function<bool(const CnrRecordLayout&)>& visit);
    // The topmost record at a workspace point, or null over empty space.
    PRECORDCORE RecordAt(POINTL workspacePoint);
    // Where records show, window coordinates: the visible part of the window
    // below the heading row. The headings and the area beside the visible
    // part (under the driver's scroll bars) are never a record.
    RECTL RecordArea();
    // A live, inserted record's layout; false otherwise.
    bool RecordLayout(const RECORDCORE* record, CnrRecordLayout* out);
    // Detail view: columns with their x ranges (visible columns only),
    // the heading height (0 without CA_DETAILSVIEWTITLES) and the row height.
    const std::vector<CnrColumnLayout>& DetailColumns();
    LONG HeadingHeight();
    LONG RowHeight();
    // Whether the layout is current (nothing changed since it was made).
    bool LayoutCurrent() const;
    // Scrolling: the driver moves the origin; the core clamps nothing.
    void ScrollTo(POINTL origin);
    POINTL WindowToWorkspace(POINTL window) const { return {window.x + origin_.x, window.y + origin_.y}; }
    RECTL WorkspaceToWindow(const RECTL& r) const;

    // -- cells of the detail view ---------------------------------------------------------------
    // Binding: offStruct is the field's offset from the record's start.
    //  CFA_STRING: inside the RECORDCORE header the field is a PSZ (pszText,
    //    pszName, ...); behind the header (the program's own bytes) it is a
    //    zero-terminated text kept inline in the record, read at most up to
    //    the end of the record's allocation.
    //  CFA_ULONG: a ULONG at offStruct, shown in decimal.
    //  CFA_BITMAPORICON: an HPOINTER at offStruct (hptrIcon in the header).
    // A field that does not lie inside the record's allocation shows nothing.
    std::string CellText(const FIELDINFO& field, const RECORDCORE* record) const;
    // The same text without a copy; numbers are written into `digits`.
    std::string_view CellTextView(const FIELDINFO& field, const RECORDCORE* record, char (&digits)[16]) const;
    HPOINTER CellIcon(const FIELDINFO& field, const RECORDCORE* record) const;
    // The heading text (pTitleData as text unless flTitle has CFA_BITMAPORICON).
    static std::string TitleText(const FIELDINFO& field);

    // -- liveness ------------------------------------------------------------------------------------
    bool IsLiveRecord(const RECORDCORE* record) const;      // allocated by this container, not freed
    bool IsInsertedRecord(const RECORDCORE* record) const;  // live and in the item order

    // -- message handling (the window procedure's switch calls these) ----------------------------------
    MRESULT Message(ULONG msg, MPARAM mp1, MPARAM mp2);

    struct Impl;  // the control's own bookkeeping (cnr_impl.h)

private:
    friend struct CnrAccess;
    std::unique_ptr<Impl> impl_;

    HWND hwnd_;
    ULONG style_;
    ULONG flWindowAttr_ = CV_ICON;
    bool sourceEmphasis_ = false;
    PRECORDCORE cursored_ = nullptr;
    ULONG count_ = 0;
    std::vector<FIELDINFO*> columns_;
    POINTL origin_{0, 0};
    CnrMetrics metrics_;
};

// ---- input from the driver ----------------------------------------------------------------------
// Points are window coordinates of the container (lower-left origin, y up).
// Each entry point changes emphasis and cursor as the user expects and
// sends the owner WM_CONTROL (mp1 = container id, notification code in the
// high word). They may run program code: the container (or the record that
// was hit) may be gone when they return.
enum class CnrKey {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Enter,        // CN_ENTER for the cursored record (fKey TRUE)
    Space,        // select the cursored record
    ContextMenu,  // Shift+F10 or the menu key: CN_CONTEXTMENU for the cursored record
    Help,         // F1: CN_HELP
    Backspace,    // shortens the text typed to find a record (CnrTypeText)
};
// Button 1 press: the record under the pointer becomes selected and
// cursored (CN_EMPHASIS for each record whose emphasis changed); over empty
// space nothing changes.
void CnrButton1Down(HWND hwnd, POINTL pt);
void CnrButton1Up(HWND hwnd, POINTL pt);
// Double click: selects as a press would, then CN_ENTER with the record
// under the pointer, or null over empty space (fKey FALSE).
void CnrButton1DblClk(HWND hwnd, POINTL pt);
// Selects and cursors a record as a click would, scrolled into view (an
// assistive tool acting on it); nothing for a record not in the container.
void CnrSelectRecord(HWND hwnd, PRECORDCORE record);
// Button 2 click (or a context-menu request by mouse): CN_CONTEXTMENU with
// the record under the pointer, or null over empty space. Emphasis is left
// to the owner (it sets CRA_SOURCE itself).
void CnrContextMenu(HWND hwnd, POINTL pt);
// Space selects the cursored record, except while a typed search goes on,
// where it is typed text. Every other key ends a typed search.
void CnrKeyPress(HWND hwnd, CnrKey key);
// Printable text typed on the keyboard (UTF-8): finds a record by the start
// of the text it shows (pszIcon, pszName or pszText by view; in the detail
// view its first visible text column), ignoring case. The text is added to
// what was typed before unless the user paused for kCnrTypeAheadPauseMs;
// a new search starts after the cursored record, a longer one at it, and
// both wrap around. The record found gets the cursor exactly as an arrow
// key would move it there (CN_EMPHASIS); nothing else is sent.
void CnrTypeText(HWND hwnd, std::string_view utf8);
inline constexpr ULONG kCnrTypeAheadPauseMs = 1000;
// A drag (button 2, or button 1 on a record) began at pt: CN_INITDRAG with
// a CNRDRAGINIT holding the record under pt (or null), the pointer position
// in desktop coordinates
// and cx/cy = the record's lower-left corner minus the pointer (0 when no
// record). DrgDrag, called by the owner, runs inside this call.
void CnrBeginDrag(HWND hwnd, POINTL pt);

// ---- drag target (for the drag service) ------------------------------------------------------------
// Sends the owner CN_DRAGOVER / CN_DROP with a CNRDRAGINFO for the record
// under the window point pt; returns the owner's drop reply (CN_DRAGOVER)
// or 0. CN_DRAGLEAVE is sent by CnrDragLeave.
MRESULT CnrDragOver(HWND hwnd, DRAGINFO* info, POINTL pt);
MRESULT CnrDrop(HWND hwnd, DRAGINFO* info, POINTL pt);
void CnrDragLeave(HWND hwnd, DRAGINFO* info);

}  // namespace pm::internal
