#include "host/capture_policy.h"

#include "host/capture_lock.h"

namespace dunlin {

CaptureLockPolicy captureLockPolicy(State& state) {
  return [&state]() -> std::optional<CaptureRelease> {
    if (!state.serveMode) {
      const int fd = tryCaptureLock(state.captureLockPath);
      if (fd < 0) return std::nullopt;
      return CaptureRelease([fd] { releaseCaptureLock(fd); });
    }
    if (state.lifeLock < 0) state.lifeLock = tryCaptureLock(state.captureLockPath);
    if (state.lifeLock < 0) return std::nullopt;
    return CaptureRelease();  // kept for life once held
  };
}

}  // namespace dunlin
