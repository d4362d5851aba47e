#pragma once
// Heap memory the program no longer uses goes back to the system: a long-running server that
// once built a large answer should not hold that memory until it ends.

namespace platform {

// Returns the free pages of every heap to the system, also those between blocks still in
// use, which freeing alone never does.
void release_free_memory();

}  // namespace platform
