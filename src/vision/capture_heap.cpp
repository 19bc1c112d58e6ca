#include "vision/capture_heap.h"

#include <malloc.h>

#include "vision/band_reader.h"

namespace dunlin {

void shapeHeapForCaptures() {
#ifdef __GLIBC__
  // Measured on the default scene, three regions read without a cache: one
  // arena for all threads made parallel bands queue for its lock (880 ms a
  // capture; a cold one-shot read 1.5 s, its four engines initialising at
  // half speed); an arena per engine and helper thread, 450 ms and 0.9 s.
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
  // land on arenas in another order: without this, resident memory grew by
  // some 15 MB a capture of three regions read afresh (610 MB after 40;
  // with it, 400-420 MB). Below the slack nothing is given back, so warm
  // captures that read a band or two (some 95 MB lie free after one of
  // "msgs" and "list") pay no page faults for the next one.
  if (::mallinfo2().fordblks > captureHeapSlack) ::malloc_trim(0);
#endif
}

}  // namespace dunlin
