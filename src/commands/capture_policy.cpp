#include "commands/capture_policy.h"

#include "commands/capture_lock.h"

namespace dunlin {

void keepCaptureLockForLife(State& state, std::string* failure) {
  // The lock is held on a file, not a path: once its file is removed or
  // replaced, another process locks the one the path names now.
  if (state.lifeLock >= 0 && !captureLockHeldAt(state.lifeLock, state.captureLockPath)) {
    releaseCaptureLock(state.lifeLock);
    state.lifeLock = -1;
  }
  if (state.lifeLock < 0) state.lifeLock = tryCaptureLock(state.captureLockPath, failure);
}

CaptureLockPolicy captureLockPolicy(State& state) {
  return [&state]() -> std::optional<CaptureRelease> {
    std::string failure;
    if (!state.serveMode) {
      const int fd = tryCaptureLock(state.captureLockPath, &failure);
      if (!failure.empty()) throw CaptureLockFailure{failure};
      if (fd < 0) return std::nullopt;
      return CaptureRelease([fd] { releaseCaptureLock(fd); });
    }
    keepCaptureLockForLife(state, &failure);
    if (!failure.empty()) throw CaptureLockFailure{failure};
    if (state.lifeLock < 0) return std::nullopt;
    return CaptureRelease();  // kept for life once held
  };
}

}  // namespace dunlin
