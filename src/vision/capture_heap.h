// How the process's heap serves captures: the images of a capture and the
// engines' work on them are allocated on several threads at once, and freed
// again when the capture ends.
#pragma once

#include <cstddef>

namespace dunlin {

// A few heap arenas instead of one, so that engines reading bands at once do
// not queue for one allocator lock, and large images from the heap instead of
// fresh mappings. Process-wide; called where engines are made.
void shapeHeapForCaptures();

// Gives the heap's free pages back to the system once more than
// `captureHeapSlack` bytes lie free: several arenas each keep what their
// threads freed, which would otherwise add up capture after capture. Called
// when a capture has ended.
inline constexpr std::size_t captureHeapSlack = std::size_t(128) << 20;
void releaseCaptureHeap();

}  // namespace dunlin
