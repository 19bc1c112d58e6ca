#include "vision/capture_heap.h"

#include <malloc.h>

#include "vision/band_reader.h"

namespace dunlin {

void shapeHeapForCaptures() {
#ifdef __GLIBC__
  // One arena for all threads makes parallel bands queue for its lock (and
  // a cold one-shot read's engines initialise at half speed); an arena per
  // engine and helper thread does not (bench_bands prints both heaps).
  // Images of tens of megabytes come from the heap, not from mappings of
  // their own, which would pay a page fault per page every capture.
  ::mallopt(M_ARENA_MAX, static_cast<int>(2 * maxReadingEngines));
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

void releaseCaptureHeap() {
#ifdef __GLIBC__
  // Every arena keeps its threads' peak, and each capture's fresh threads
  // land on arenas in another order: without this, resident memory grows
  // with every capture of regions read afresh (bench_bands, memory). Below
  // the slack nothing is given back, so warm captures that read a band or
  // two pay no page faults for the next one.
  if (::mallinfo2().fordblks > captureHeapSlack) ::malloc_trim(0);
#endif
}

}  // namespace dunlin
