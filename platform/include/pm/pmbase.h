// Basic types, handles and parameter packing of the platform layer.
//
// Handles are 32-bit values on every host; message parameters and results
// are pointer-sized so that a record's address fits into one.
#pragma once

#include <cstddef>
#include <cstdint>

using ULONG = std::uint32_t;
using ULONGLONG = std::uint64_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = std::uint8_t;
using BYTE = std::uint8_t;
using CHAR = char;
using BOOL = std::uint32_t;
using PVOID = void*;
using PSZ = char*;
using PCSZ = const char*;
using PULONG = ULONG*;
using PUSHORT = USHORT*;
using APIRET = ULONG;
using APIRET16 = USHORT;
using TID = ULONG;
using PID = ULONG;
using PTID = TID*;

using LHANDLE = std::uint32_t;
using HWND = LHANDLE;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HPOINTER = LHANDLE;
using HSWITCH = LHANDLE;
using HINI = LHANDLE;
using HMODULE = LHANDLE;
using HPS = LHANDLE;
using HSTR = LHANDLE;
using HBITMAP = LHANDLE;
using PHWND = HWND*;

using MPARAM = void*;
using MRESULT = void*;
using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

// BOOL is a plain 32-bit integer, so a value such as 2 counts as true in a condition yet differs
// from TRUE. Test a result directly or against FALSE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr LHANDLE NULLHANDLE = 0;

struct POINTL {
    LONG x;
    LONG y;
};
using PPOINTL = POINTL*;

// The bottom edge comes before the top one, so an initialiser written left, top, right, bottom
// swaps the vertical edges.
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
using PRECTL = RECTL*;

struct SIZEL {
    LONG cx;
    LONG cy;
};

// Window position record, in the platform's field order (36 bytes; it is
// part of the stored settings record).
struct SWP {
    ULONG fl;
    // Height precedes width and y precedes x, so positional values must follow that order: {fl,
    // 200, 300} means 200 high and 300 wide.
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
using PSWP = SWP*;
// Nine 4-byte fields make 36 bytes. Widening HWND or adding a field would change the stored
// layout, and this stops the build first.
static_assert(sizeof(SWP) == 36);

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};
using PQMSG = QMSG*;

// ---- parameter packing --------------------------------------------------
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(l)); }
// The value is zero-extended: a SHORT of -1 travels as 0x0000FFFF, so a receiver of signed values
// must cast the extracted USHORT back to SHORT.
inline MPARAM MPFROMSHORT(USHORT s) { return MPFROMLONG(s); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
    // The high half is widened before the shift; a USHORT would otherwise promote to signed int,
    // which 0x8000 << 16 overflows. For lo = 5 and hi = 106 the result is 0x006A0005.
    return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
// A short in the low word, two chars in the high word (WM_CHAR's mp1).
inline MPARAM MPFROMSH2CH(USHORT s, UCHAR lo, UCHAR hi) {
    return MPFROMLONG(static_cast<ULONG>(s) | static_cast<ULONG>(lo) << 16 | static_cast<ULONG>(hi) << 24);
}
inline MPARAM MPFROMHWND(HWND h) { return MPFROMLONG(h); }
template <typename T>
inline MPARAM MPFROMP(T* p) {
    // The first cast accepts pointers to const and the second drops that const, so the compiler no
    // longer stops a receiver from writing to read-only data.
    return const_cast<void*>(static_cast<const void*>(p));
}
inline constexpr MPARAM MPVOID = nullptr;

// Only the low 32 bits survive, so on a 64-bit host an address must be read with PVOIDFROMMP
// instead.
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF); }
// From 0x006A0005 this yields 0x006A, which is 106.
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
inline HWND HWNDFROMMP(MPARAM mp) { return LONGFROMMP(mp); }
inline PVOID PVOIDFROMMP(MPARAM mp) { return mp; }

// On a 64-bit host 0xFFFFFFFF stays 0x00000000FFFFFFFF, which is not equal to a pointer with all
// bits set.
inline MRESULT MRFROMLONG(ULONG l) { return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(l)); }
inline MRESULT MRFROMSHORT(USHORT s) { return MRFROMLONG(s); }
inline MRESULT MRFROM2SHORT(USHORT lo, USHORT hi) {
    return MRFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
template <typename T>
inline MRESULT MRFROMP(T* p) {
    return const_cast<void*>(static_cast<const void*>(p));
}
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr)); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return static_cast<USHORT>(LONGFROMMR(mr) & 0xFFFF); }
inline constexpr MRESULT MRVOID = nullptr;

inline USHORT LOUSHORT(ULONG l) { return static_cast<USHORT>(l & 0xFFFF); }
inline USHORT HIUSHORT(ULONG l) { return static_cast<USHORT>(l >> 16); }

// ---- return codes -------------------------------------------------------
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_INVALID_PROCID = 303;
inline constexpr APIRET ERROR_INVALID_PDELTA = 304;
