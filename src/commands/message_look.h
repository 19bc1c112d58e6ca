// One picture of the reception window's message region, which "send" takes
// before Return and again when the box has not emptied, to see whether the
// workbench took the reply.
#pragma once

#include <chrono>
#include <optional>

#include "commands/state.h"
#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "seam/platform.h"

namespace dunlin {

inline constexpr std::chrono::milliseconds messageLookLimit{3000};

// The pixels of `region` (window points) of one screenshot of the reception
// window, taken as every capture is: under the capture lock (the process's
// own in serve mode, else held for this capture alone), on a thread of its
// own, waited for at most `limit`. One-shot, a lock another process holds is
// waited for up to 2 s. nullopt when the lock stays busy, capture is
// not allowed, the window is not listed or not on screen, the capture fails
// or outlives the wait: there is no evidence then, and the caller says so.
// `desktop` must outlive an abandoned capture, as for every capture.
std::optional<Bitmap> lookAtMessages(Platform& desktop, State& state, const Rect& region,
                                     std::chrono::milliseconds limit = messageLookLimit);

}  // namespace dunlin
