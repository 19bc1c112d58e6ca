// The capture lock as the run mode holds it around a capture.
#pragma once

#include <string>

#include "commands/state.h"
#include "vision/ocr.h"

namespace dunlin {

// One-shot: the lock for the one capture, released by it when it ends.
// Serve: the lock kept for the life of the process in state.lifeLock, taken
// by the first capture that finds it free when the start could not. Busy when
// another process holds it, CaptureLockFailure when the descriptors or the
// disk ran out; never waits. `state` must outlive the policy.
CaptureLockPolicy captureLockPolicy(State& state);

// Serve: takes the lock into state.lifeLock unless it is held there, taking
// it anew when the path no longer names the file held (it was removed or
// replaced). `failure` as tryCaptureLock gives it.
void keepCaptureLockForLife(State& state, std::string* failure = nullptr);

}  // namespace dunlin
