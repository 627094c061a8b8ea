#include "heap_policy.h"

#include <malloc.h>

namespace pm::sys {

void KeepLargeBlocksOutOfHeap() {
    // 128 KiB, the allocator's own starting value, kept fixed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void ReturnFreeHeapPages() { malloc_trim(0); }

}  // namespace pm::sys
