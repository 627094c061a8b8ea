// Control-program services: threads, memory, processes and modules.
#pragma once

#include "pm/pmbase.h"

// ---- threads ----------------------------------------------------------------
using PFNTHREAD = void (*)(ULONG);
inline constexpr ULONG CREATE_READY = 0;
inline constexpr ULONG CREATE_SUSPENDED = 1;
inline constexpr ULONG EXIT_THREAD = 0;
inline constexpr ULONG EXIT_PROCESS = 1;

APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG param, ULONG flag, ULONG cbStack);
// Ends the calling thread (EXIT_THREAD) or the process (EXIT_PROCESS); does
// not return.
[[noreturn]] void DosExit(ULONG action, ULONG result);

// ---- memory -------------------------------------------------------------------
inline constexpr ULONG PAG_READ = 0x0001;
inline constexpr ULONG PAG_WRITE = 0x0002;
inline constexpr ULONG PAG_EXECUTE = 0x0004;
inline constexpr ULONG PAG_COMMIT = 0x0010;
inline constexpr ULONG DOSSUB_INIT = 0x0001;
inline constexpr ULONG DOSSUB_GROW = 0x0002;
inline constexpr ULONG DOSSUB_SPARSE_OBJ = 0x0004;

APIRET DosAllocMem(PVOID* ppb, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);
APIRET DosSubSetMem(PVOID pbBase, ULONG flag, ULONG cb);
APIRET DosSubAllocMem(PVOID pbBase, PVOID* ppb, ULONG cb);
APIRET DosSubFreeMem(PVOID pbBase, PVOID pb, ULONG cb);
APIRET DosSubUnsetMem(PVOID pbBase);
// There is no segmented addressing here: the "16:16" form of a flat
// address is the address itself.
PVOID DosFlatToSel(PVOID p);

// ---- processes and modules --------------------------------------------------------
inline constexpr ULONG DKP_PROCESSTREE = 0;
inline constexpr ULONG DKP_PROCESS = 1;
inline constexpr USHORT PRTYS_PROCESS = 0;
inline constexpr USHORT PRTYS_THREAD = 2;
inline constexpr USHORT PRTYC_IDLETIME = 1;
inline constexpr USHORT PRTYC_REGULAR = 2;
inline constexpr USHORT PRTYC_TIMECRITICAL = 3;

// Asks the process to end (SIGTERM). Only the very process that the last
// snapshot listed under that id is signalled.
APIRET DosKillProcess(ULONG action, PID pid);
// As DosKillProcess, for the process that holds the id and started at
// `startTime` (clock ticks after boot, as the snapshot gives it): a process
// that has ended, or a new one under the same id, gives
// ERROR_INVALID_PROCID and nothing is signalled; a process the caller may
// not signal gives ERROR_ACCESS_DENIED.
APIRET DosKillProcessStarted(ULONG action, PID pid, ULONGLONG startTime);
// Full path of a module handle taken from the last process snapshot.
APIRET DosQueryModuleName(HMODULE hmod, ULONG cbName, PSZ pch);
// Fills the buffer with a process snapshot (layout in pm/procstat.h);
// ERROR_BUFFER_OVERFLOW when it does not fit, and then nothing is lost:
// the caller retries with a larger buffer.
APIRET16 DosQProcStatus(PVOID pBuf, ULONG cbBuf);
// Priority word of a process as of the last snapshot: class in the high
// byte, level in the low byte.
APIRET16 DosGetPrty(USHORT usScope, PUSHORT pusPrty, PID pid);
