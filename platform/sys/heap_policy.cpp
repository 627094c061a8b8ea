#include "heap_policy.h"

#include <malloc.h>

namespace pm::sys {

void KeepLargeBlocksOutOfHeap() {
    // 128 KiB, the allocator's own starting value, kept fixed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // With that limit fixed, the allocator would also give back the free
    // top of the heap at every free beyond 128 KiB: the records of a burst
    // that ended, then faulted in again page by page for the next one.
    // Free pages go back only through ReturnFreeHeapPages, after the list
    // has shrunk by an eighth.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

void ReturnFreeHeapPages() { malloc_trim(0); }

}  // namespace pm::sys
