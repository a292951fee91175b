// The allocator after the UI thread drew: layers as large as the view, through malloc, one frame after
// another. Built without the sanitizers, whose allocator would stand in for the C library's; a plain
// program, as the test framework is built with them. Exits non-zero, saying why, on a failure.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "heap.h"

namespace {

constexpr std::size_t kLayer = 5 * 1024 * 1024;
constexpr long kMiB = 1024 * 1024;

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void* Layer() {
  void* volatile layer = malloc(kLayer);
  std::memset(layer, 0xFF, kLayer);
  return layer;
}

// Two layers a frame, as cairo allocates them for pictures replayed onto the frame.
void DrawFrames(int frames) {
  for (int i = 0; i < frames; ++i) {
    void* first = Layer();
    void* second = Layer();
    free(first);
    free(second);
  }
}

int failures = 0;

void Expect(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "FAILED: %s\n", what);
  ++failures;
}

}  // namespace

int main() {
  // On a thread of its own, as the UI thread: its blocks come from a heap of that thread's.
  std::thread([] {
    DrawFrames(4);
    const long drawn = ResidentBytes();
    engine::GiveBackFreeHeap();
    const long released = ResidentBytes();
    std::printf("resident: %ld MiB after the frames, %ld MiB once given back\n", drawn / kMiB, released / kMiB);
    Expect(drawn - released >= 8 * kMiB, "the two layers' pages left in the thread's heap are given back");

    // Shown again, a layer comes from the heap, not from a mapping of its own faulted in on every frame.
    const std::size_t mapped = mallinfo2().hblkhd;
    void* layer = Layer();
    Expect(mallinfo2().hblkhd == mapped, "a layer drawn afterwards comes from the heap");
    free(layer);
  }).join();
  if (failures == 0) std::puts("passed");
  return failures == 0 ? 0 : 1;
}
