// DosCreateThread and DosExit over POSIX threads.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "pm/pmdos.h"
#include "pm/pmtest.h"

namespace {

// Thrown by DosExit(EXIT_THREAD) and caught by the thread's trampoline, so
// that the thread's stack unwinds normally.
struct ThreadExit {
    ULONG result;
};

struct ThreadStart {
    PFNTHREAD fn;
    ULONG param;
};

thread_local bool t_startedByUs = false;
std::atomic<TID> g_nextTid{2};  // 1 is the main thread

// Linux's minimum is far above the few KiB that PM programs ask for;
// sanitizers need even more.
constexpr std::size_t kMinStack = 1024 * 1024;

void* Trampoline(void* arg) {
    ThreadStart start = *static_cast<ThreadStart*>(arg);
    delete static_cast<ThreadStart*>(arg);
    t_startedByUs = true;
    try {
        start.fn(start.param);
    } catch (const ThreadExit&) {
    }
    return nullptr;
}

}  // namespace

APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG param, ULONG /*flag*/, ULONG cbStack) {
    if (!pfn) return ERROR_INVALID_PARAMETER;
    if (pmtest::ShouldFail(pmtest::Fault::CreateThread)) return ERROR_NOT_ENOUGH_MEMORY;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, std::max<std::size_t>(cbStack, kMinStack));
    auto* start = new ThreadStart{pfn, param};
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, Trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const TID tid = g_nextTid.fetch_add(1);
    if (ptid) *ptid = tid;
    return NO_ERROR;
}

void DosExit(ULONG action, ULONG result) {
    if (action == EXIT_THREAD && t_startedByUs) throw ThreadExit{result};
    // Ending the main thread ends the process, as on PM.
    std::exit(static_cast<int>(result));
}
