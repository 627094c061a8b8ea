// How the program's heap gives memory back to the system.
#pragma once

namespace pm::sys {

// Large blocks (the snapshot's tables and buffers, the container's layout
// table) are mapped on their own and unmapped when freed, at a fixed size
// from which on that happens; without it the allocator raises that size
// with every large block freed, and the tables of a refresh then stay
// resident in the heap between refreshes. Free pages at the heap's top are
// kept until ReturnFreeHeapPages, not given back at every free. Called
// once, at start.
void KeepLargeBlocksOutOfHeap();

// Gives the heap's free pages back to the system (after many records were
// freed at once).
void ReturnFreeHeapPages();

}  // namespace pm::sys
