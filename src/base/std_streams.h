// Standard input, output and error as the process finds them at start.
#pragma once

namespace dunlin {

// Opens /dev/null onto whichever of descriptors 0, 1 and 2 is closed. Called
// first thing: the next file opened would otherwise take the lowest free
// descriptor, and outcomes would be written into the capture lock or sent to
// the desktop's socket, or parameters read from it.
void openMissingStdStreams() noexcept;

}  // namespace dunlin
