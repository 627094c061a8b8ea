// The container control: records, columns, view attributes, messages and
// notifications.
#pragma once

#include "pm/pmbase.h"

// A forward declaration is enough because CNRDRAGINFO holds only a pointer; code that reads the
// drag information needs pm/pmdrag.h as well.
struct DRAGINFO;

// ---- records ------------------------------------------------------------
struct RECORDCORE {
    ULONG cb;
    ULONG flRecordAttr;
    POINTL ptlIcon;
    RECORDCORE* preccNextRecord;
    // The record stores pointers to its texts, not the characters, so each string must stay valid
    // for as long as the record refers to it.
    PSZ pszIcon;
    HPOINTER hptrIcon;
    HPOINTER hptrMiniIcon;
    HBITMAP hbmBitmap;
    HBITMAP hbmMiniBitmap;
    PVOID pTreeItemDesc;
    PSZ pszText;
    PSZ pszName;
    PSZ pszTree;
};
using PRECORDCORE = RECORDCORE*;

struct RECORDINSERT {
    ULONG cb;
    // Takes either a real record to insert after or a position such as CMA_FIRST or CMA_END,
    // converted with CMA_AS_PTR.
    PRECORDCORE pRecordOrder;
    PRECORDCORE pRecordParent;
    ULONG fInvalidateRecord;
    ULONG zOrder;
    // Must match the number of records chained through preccNextRecord that are handed over in one
    // insertion.
    ULONG cRecordsInsert;
};

// ---- columns of the detail view -------------------------------------------
struct FIELDINFO {
    ULONG cb;
    ULONG flData;
    ULONG flTitle;
    PVOID pTitleData;
    // Because the count starts at the record's start, the offset of a program's own field includes
    // the RECORDCORE in front of it. In a CFA_STRING column it leads to a PSZ in the record, not
    // to the characters themselves.
    ULONG offStruct;  // offset of the field from the record's start
    PVOID pUserData;
    FIELDINFO* pNextFieldInfo;
    ULONG cxWidth;
};
using PFIELDINFO = FIELDINFO*;

struct FIELDINFOINSERT {
    ULONG cb;
    // Takes a column or a CMA_ position, as pRecordOrder does for records; here the conversion is
    // CMA_AS_PTR<FIELDINFO>.
    PFIELDINFO pFieldInfoOrder;
    ULONG fInvalidateFieldInfo;
    ULONG cFieldInfoInsert;
};

// ---- container information --------------------------------------------------
struct CNRINFO {
    ULONG cb;
    PVOID pSortRecord;
    PFIELDINFO pFieldInfoLast;
    PFIELDINFO pFieldInfoObject;
    PSZ pszCnrTitle;
    // Holds CV_ and CA_ bits together. The two groups do not overlap, so the view can be changed
    // by replacing the CV_ bits while the CA_ bits are kept.
    ULONG flWindowAttr;
    POINTL ptlOrigin;
    ULONG cDelta;
    ULONG cRecords;
    SIZEL slBitmapOrIcon;
    SIZEL slTreeBitmapOrIcon;
    HBITMAP hbmExpanded;
    HBITMAP hbmCollapsed;
    HPOINTER hptrExpanded;
    HPOINTER hptrCollapsed;
    LONG cyLineSpacing;
    LONG cxTreeIndent;
    LONG cxTreeLine;
    ULONG cFields;
    LONG xVertSplitbar;
};

// ---- notification records ----------------------------------------------------------
struct NOTIFYRECORDENTER {
    HWND hwndCnr;
    ULONG fKey;
    PRECORDCORE pRecord;
};
struct NOTIFYRECORDEMPHASIS {
    HWND hwndCnr;
    PRECORDCORE pRecord;
    // Tells which CRA_ bits changed, not their new state; that is read from flRecordAttr of the
    // record.
    ULONG fEmphasisMask;
};
struct CNRDRAGINIT {
    HWND hwndCnr;
    PRECORDCORE pRecord;
    LONG x;
    LONG y;
    LONG cx;
    LONG cy;
};
struct CNRDRAGINFO {
    // Points to the drag information as a whole, whereas pRecord is the container record the
    // notification concerns.
    DRAGINFO* pDragInfo;
    PRECORDCORE pRecord;
};

// Comparison function for CM_SORTRECORD.
using PFNCNRSORT = SHORT (*)(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);

// ---- container styles -----------------------------------------------------------------
inline constexpr ULONG CCS_EXTENDSEL = 0x0001;
inline constexpr ULONG CCS_MULTIPLESEL = 0x0002;
inline constexpr ULONG CCS_SINGLESEL = 0x0004;
inline constexpr ULONG CCS_AUTOPOSITION = 0x0008;
inline constexpr ULONG CCS_VERIFYPOINTERS = 0x0010;
inline constexpr ULONG CCS_READONLY = 0x0020;
inline constexpr ULONG CCS_MINIRECORDCORE = 0x0040;

// ---- view attributes ---------------------------------------------------------------------
inline constexpr ULONG CV_TEXT = 0x00000001;
// View bits combine: CV_TREE | CV_ICON is 0x44. When switching views, clear the old bits first, or
// both views stay requested.
inline constexpr ULONG CV_NAME = 0x00000002;
inline constexpr ULONG CV_ICON = 0x00000004;
inline constexpr ULONG CV_DETAIL = 0x00000008;
inline constexpr ULONG CV_FLOW = 0x00000010;
inline constexpr ULONG CV_MINI = 0x00000020;
inline constexpr ULONG CV_TREE = 0x00000040;
inline constexpr ULONG CA_CONTAINERTITLE = 0x00000200;
inline constexpr ULONG CA_DETAILSVIEWTITLES = 0x00008000;
inline constexpr ULONG CA_ORDEREDTARGETEMPH = 0x00010000;
inline constexpr ULONG CA_DRAWBITMAP = 0x00020000;
inline constexpr ULONG CA_DRAWICON = 0x00040000;

// ---- record attributes (emphasis) ------------------------------------------------------------
inline constexpr ULONG CRA_SELECTED = 0x00000001;
// The CRA_ values are single bits shared by flRecordAttr and fEmphasisMask, so test them with &: a
// record that is both selected and cursored has 0x0005 set, and comparing with == would miss it.
inline constexpr ULONG CRA_TARGET = 0x00000002;
inline constexpr ULONG CRA_CURSORED = 0x00000004;
inline constexpr ULONG CRA_INUSE = 0x00000008;
inline constexpr ULONG CRA_FILTERED = 0x00000010;
inline constexpr ULONG CRA_DROPONABLE = 0x00000020;
inline constexpr ULONG CRA_RECORDREADONLY = 0x00000040;
inline constexpr ULONG CRA_EXPANDED = 0x00000080;
inline constexpr ULONG CRA_COLLAPSED = 0x00000100;
inline constexpr ULONG CRA_SOURCE = 0x00004000;

// ---- column attributes ------------------------------------------------------------------------
inline constexpr ULONG CFA_LEFT = 0x00000001;
// A column combines one horizontal position, one vertical position and one data type. A
// right-aligned, vertically centred number is CFA_RIGHT | CFA_VCENTER | CFA_ULONG, or 0x00020012.
inline constexpr ULONG CFA_RIGHT = 0x00000002;
inline constexpr ULONG CFA_CENTER = 0x00000004;
inline constexpr ULONG CFA_TOP = 0x00000008;
inline constexpr ULONG CFA_VCENTER = 0x00000010;
inline constexpr ULONG CFA_BOTTOM = 0x00000020;
inline constexpr ULONG CFA_INVISIBLE = 0x00000040;
inline constexpr ULONG CFA_BITMAPORICON = 0x00000100;
inline constexpr ULONG CFA_SEPARATOR = 0x00000200;
inline constexpr ULONG CFA_HORZSEPARATOR = 0x00000400;
inline constexpr ULONG CFA_STRING = 0x00000800;
inline constexpr ULONG CFA_OWNER = 0x00001000;
inline constexpr ULONG CFA_DATE = 0x00002000;
inline constexpr ULONG CFA_TIME = 0x00004000;
inline constexpr ULONG CFA_FIREADONLY = 0x00008000;
inline constexpr ULONG CFA_FITITLEREADONLY = 0x00010000;
inline constexpr ULONG CFA_ULONG = 0x00020000;

// ---- message flags ------------------------------------------------------------------------------
inline constexpr ULONG CMA_TOP = 0x0001;     // z-order
inline constexpr ULONG CMA_BOTTOM = 0x0002;  // z-order
// The CMA_ values are unique only within their own use: 0x0001 is also CMA_TOP, CMA_FREE and
// CMA_REPOSITION. All are plain ULONG, so the compiler does not notice one used in the wrong
// place.
inline constexpr ULONG CMA_ITEMORDER = 0x0001;
inline constexpr ULONG CMA_WINDOW = 0x0002;
// Removing without this flag takes the records or columns out of the container but leaves their
// memory allocated, to be released with CM_FREERECORD or CM_FREEDETAILFIELDINFO.
inline constexpr ULONG CMA_FREE = 0x0001;
inline constexpr ULONG CMA_INVALIDATE = 0x0002;
inline constexpr ULONG CMA_FIRST = 0x0010;
inline constexpr ULONG CMA_LAST = 0x0020;
inline constexpr ULONG CMA_END = 0x0040;
inline constexpr ULONG CMA_PREV = 0x0080;
inline constexpr ULONG CMA_NEXT = 0x0100;
inline constexpr ULONG CMA_FLWINDOWATTR = 0x0004;
inline constexpr ULONG CMA_REPOSITION = 0x0001;  // invalidation flags
inline constexpr ULONG CMA_NOREPOSITION = 0x0002;
inline constexpr ULONG CMA_TEXTCHANGED = 0x0004;
inline constexpr ULONG CMA_ERASE = 0x0008;

// CMA_FIRST/CMA_END etc. where a record or column pointer is expected.
template <typename T = RECORDCORE>
inline T* CMA_AS_PTR(ULONG v) {
    // The result is a marker, not an address: CMA_END becomes a pointer with the value 0x40. It
    // may be passed on or compared but must not be dereferenced.
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(v));
}

// ---- messages ---------------------------------------------------------------------------------------
inline constexpr ULONG CM_ALLOCDETAILFIELDINFO = 0x0330;
inline constexpr ULONG CM_ALLOCRECORD = 0x0331;
inline constexpr ULONG CM_ARRANGE = 0x0332;
inline constexpr ULONG CM_FREEDETAILFIELDINFO = 0x0335;
// Releases records obtained through CM_ALLOCRECORD. Strings that a program allocated for them
// itself are not part of that memory and need their own release.
inline constexpr ULONG CM_FREERECORD = 0x0336;
inline constexpr ULONG CM_INSERTDETAILFIELDINFO = 0x0338;
inline constexpr ULONG CM_INSERTRECORD = 0x0339;
inline constexpr ULONG CM_INVALIDATEDETAILFIELDINFO = 0x033A;
inline constexpr ULONG CM_INVALIDATERECORD = 0x033B;
inline constexpr ULONG CM_QUERYCNRINFO = 0x033D;
inline constexpr ULONG CM_QUERYRECORD = 0x0340;
inline constexpr ULONG CM_QUERYRECORDEMPHASIS = 0x0341;
inline constexpr ULONG CM_QUERYRECORDFROMRECT = 0x0342;
inline constexpr ULONG CM_QUERYRECORDRECT = 0x0343;
inline constexpr ULONG CM_QUERYVIEWPORTRECT = 0x0344;
inline constexpr ULONG CM_REMOVEDETAILFIELDINFO = 0x0345;
inline constexpr ULONG CM_REMOVERECORD = 0x0346;
inline constexpr ULONG CM_SCROLLWINDOW = 0x0348;
inline constexpr ULONG CM_SETCNRINFO = 0x0349;
inline constexpr ULONG CM_SETRECORDEMPHASIS = 0x034A;
inline constexpr ULONG CM_SORTRECORD = 0x034B;

// ---- notifications (WM_CONTROL, code in the high word of mp1) -----------------------------------------
inline constexpr USHORT CN_DRAGAFTER = 101;
// The codes are USHORT so that they compare directly with SHORT2FROMMP(mp1). The code also decides
// what mp2 points to: CN_ENTER brings a NOTIFYRECORDENTER, CN_EMPHASIS a NOTIFYRECORDEMPHASIS,
// CN_INITDRAG a CNRDRAGINIT and CN_DRAGOVER a CNRDRAGINFO. Check the code before casting mp2,
// since these structures differ in layout.
inline constexpr USHORT CN_DRAGLEAVE = 102;
inline constexpr USHORT CN_DRAGOVER = 103;
inline constexpr USHORT CN_DROP = 104;
inline constexpr USHORT CN_DROPHELP = 105;
inline constexpr USHORT CN_ENTER = 106;
inline constexpr USHORT CN_INITDRAG = 107;
inline constexpr USHORT CN_EMPHASIS = 108;
inline constexpr USHORT CN_KILLFOCUS = 109;
inline constexpr USHORT CN_SCROLL = 110;
inline constexpr USHORT CN_QUERYDELTA = 111;
inline constexpr USHORT CN_SETFOCUS = 112;
inline constexpr USHORT CN_HELP = 118;
inline constexpr USHORT CN_CONTEXTMENU = 119;
