#include <malloc.h>

#include <cstddef>
#include <cstdlib>

#include "heap.h"

namespace engine {
namespace {

// glibc's: the most its dynamic mmap threshold grows to on 64-bit systems, and the smallest free after
// which it trims a thread's heap.
constexpr int kMmapThresholdCeiling = 32 * 1024 * 1024;
constexpr std::size_t kTrimmingFree = 64 * 1024;

}  // namespace

// malloc_trim gives back the free pages inside every heap but never the free top of a thread's heap: only
// a large enough free on that thread trims it, when the top is over the trim threshold, which glibc has
// raised by then to twice the largest block it mapped (a layer as large as the view: the top holds two).
// Setting a threshold ends glibc's own adjustment of both: they stay at its ceilings, so large blocks keep
// coming from the heaps instead of being mapped anew, and their pages faulted in, on every frame.
void GiveBackFreeHeap() {
  malloc_trim(0);
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdCeiling);
  mallopt(M_TRIM_THRESHOLD, 0);
  // Through a volatile: the compiler may drop a malloc whose block is only freed.
  void* volatile block = malloc(kTrimmingFree);
  free(block);
  mallopt(M_TRIM_THRESHOLD, 2 * kMmapThresholdCeiling);
}

}  // namespace engine
