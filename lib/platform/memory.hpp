#pragma once
// Heap memory the program no longer uses goes back to the system: a long-running server that
// once built a large answer should not hold that memory until it ends.

namespace platform {

// Returns the free pages of every heap to the system, also those between blocks still in
// use, which freeing alone never does.
void release_free_memory();

// The same on a thread of its own, so that the caller does not wait for the walk over the
// heaps; asks that come while one runs make one more run.
void release_free_memory_soon();

}  // namespace platform
