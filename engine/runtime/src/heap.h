// Memory the C library's allocator keeps after it is freed, given back to the system.
#pragma once

namespace engine {

// Gives back the free pages of every heap, the calling thread's own included, and leaves the allocator
// reusing large blocks from its heaps afterwards, as it does by itself once it has seen one.
void GiveBackFreeHeap();

}  // namespace engine
