// The pixels of a finished capture, kept for the next one. A window's
// picture is tens of megabytes, above the heap's mapping threshold unless a
// process raised it (and then only up to its new bound), so without this
// every capture would fault in fresh pages for its pixels. One buffer is
// kept, the largest given back: a process holds at most one capture's worth
// beyond the captures it is making.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dunlin {

// A buffer of `bytes` bytes (contents unspecified), the kept one when it is
// large enough. Thread-safe.
std::vector<std::uint8_t> reusedPixels(std::size_t bytes);

// Keeps `pixels` for a later capture when it is larger than the one kept;
// frees it otherwise. Buffers below a megabyte are left to the heap.
void keepPixels(std::vector<std::uint8_t>&& pixels);

}  // namespace dunlin
