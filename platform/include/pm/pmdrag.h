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

HSTR DrgAddStrHandle(PCSZ psz);
BOOL DrgDeleteStrHandle(HSTR hstr);
PDRAGINFO DrgAllocDraginfo(ULONG cditem);
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo);
BOOL DrgSetDragitem(PDRAGINFO pdinfo, DRAGITEM* pditem, ULONG cbBuffer, ULONG iItem);
HWND DrgDrag(HWND hwndSource, PDRAGINFO pdinfo, DRAGIMAGE* pdimg, ULONG cdimg, LONG vkTerminate, PVOID pRsvd);
