// The threads captures run on, kept between captures: a capture's pictures
// are tens of megabytes, and a thread of its own each time lands on another
// heap arena each time, whose pages the kernel must supply afresh (measured
// on the default scene: 15 ms instead of 3 ms to take an unchanged window's
// picture, 4 ms instead of 1 ms to cut its message region out of it).
#pragma once

#include <functional>

namespace dunlin {

// Runs `job` on a capture thread left idle by an earlier capture, else on a
// new one, and returns at once. A thread whose capture outlives its caller
// (abandoned after a time-out) is kept busy until it ends; the next capture
// meanwhile runs on another. Throws std::system_error when no thread can be
// made; `job` must not throw.
void runOnCaptureThread(std::function<void()> job);

}  // namespace dunlin
