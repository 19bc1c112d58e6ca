// The threads captures run on, kept between captures: a capture's pictures
// are tens of megabytes, and a thread of its own each time lands on another
// heap arena each time, whose pages the kernel must supply afresh (several
// times slower to take and cut a picture: snapshot's documentation, Cost).
#pragma once

#include <cstddef>
#include <functional>

namespace dunlin {

// Captures still at work and not handed over, beyond which no capture
// starts: a capture whose caller waits for it is one of them, so this bound
// leaves room for two abandoned beside it. Each holds a thread, its
// pictures and its engines until the desktop answers.
inline constexpr int capturesAtWorkKept = 3;

// The error of a capture refused because capturesAtWorkKept are at work.
inline constexpr char captureStalled[] = "capture-stalled";

// Runs `job` on a capture thread: after the capture there that is tidying up
// (see captureHandedOver), else on one left idle by an earlier capture, else
// on a new one; returns at once. A thread whose capture outlives its caller
// (abandoned after a time-out) is kept busy until it ends; the next capture
// meanwhile runs on another. False, and `job` never runs, while
// capturesAtWorkKept captures are at work. Throws std::system_error when no
// thread can be made; `job` must not throw.
bool runOnCaptureThread(std::function<void()> job);

// How many capture threads are idle, waiting for a job.
std::size_t idleCaptureThreads();

// How many captures are at work: given and neither handed over nor ended
// (those abandoned by their callers included).
int capturesAtWork();

// Called by a job on its capture thread once its caller has what it waited
// for: what is left of the job is tidying up, and the next capture may be
// queued behind it on the same thread instead of starting another thread.
// Elsewhere, nothing.
void captureHandedOver();

}  // namespace dunlin
