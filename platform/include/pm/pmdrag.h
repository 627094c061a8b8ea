// Direct manipulation (drag and drop).
#pragma once

#include "pm/pmbase.h"

struct DRAGITEM {
    HWND hwndItem;
    ULONG ulItemID;
    HSTR hstrType;
    HSTR hstrRMF;
    HSTR hstrContainerName;
    HSTR hstrSourceName;
    HSTR hstrTargetName;
    SHORT cxOffset;
    SHORT cyOffset;
    USHORT fsControl;
    USHORT fsSupportedOps;
};
static_assert(sizeof(DRAGITEM) == 36);

struct DRAGIMAGE {
    USHORT cb;
    USHORT cptl;
    LHANDLE hImage;
    SIZEL sizlStretch;
    ULONG fl;
    SHORT cxOffset;
    SHORT cyOffset;
};
static_assert(sizeof(DRAGIMAGE) == 24);

struct DRAGINFO {
    ULONG cbDraginfo;
    USHORT cbDragitem;
    USHORT usOperation;
    HWND hwndSource;
    SHORT xDrop;
    SHORT yDrop;
    USHORT cditem;
    USHORT usReserved;
};
using PDRAGINFO = DRAGINFO*;

inline constexpr USHORT DO_DEFAULT = 0xBFFE;
inline constexpr USHORT DO_COPY = 0x0010;
inline constexpr USHORT DO_MOVE = 0x0020;
inline constexpr USHORT DO_COPYABLE = 0x0001;
inline constexpr USHORT DO_MOVEABLE = 0x0002;
inline constexpr USHORT DOR_NODROP = 0;
inline constexpr USHORT DOR_DROP = 1;
inline constexpr USHORT DOR_NODROPOP = 2;
inline constexpr USHORT DOR_NEVERDROP = 3;
inline constexpr ULONG DRG_ICON = 0x00000001;
inline constexpr ULONG VK_ENDDRAG = 0x38;

// String handles: the same text gives the same handle; each add is undone
// by one delete. DrgQueryStrName copies at most cbBuffer - 1 bytes (never
// half a character) and a terminating zero; it returns the bytes copied.
HSTR DrgAddStrHandle(PCSZ psz);
BOOL DrgDeleteStrHandle(HSTR hstr);
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer);

// Drag information for cditem items (1 to 0xFFFF), zeroed; null on failure.
PDRAGINFO DrgAllocDraginfo(ULONG cditem);
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo);
// Copies *pditem (cbBuffer must be sizeof(DRAGITEM)) into item iItem.
BOOL DrgSetDragitem(PDRAGINFO pdinfo, DRAGITEM* pditem, ULONG cbBuffer, ULONG iItem);
// Item iItem of the drag information, or null.
DRAGITEM* DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG iItem);
// Runs the drag to its end: the pointer carries the images, each window
// under it is asked for its drop reply, a release drops where the reply
// was DOR_DROP. Returns the window dropped on, or 0 (cancelled, refused,
// or dropped outside our windows).
HWND DrgDrag(HWND hwndSource, PDRAGINFO pdinfo, DRAGIMAGE* pdimg, ULONG cdimg, LONG vkTerminate, PVOID pRsvd);
