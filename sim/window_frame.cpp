#include "window_frame.h"

namespace dunlin::sim {

std::shared_ptr<const Rendered> WindowFrame::picture(std::uint32_t windowId, const Drawing& drawing,
                                                     double scale) {
  {
    MutexLock lock(mu_);
    if (kept_ && windowId_ == windowId && scale_ == scale && drawing_ == drawing) return kept_;
  }
  // Drawn outside the lock: two captures at once each draw their own.
  auto drawn = std::make_shared<const Rendered>(render(drawing, scale));
  MutexLock lock(mu_);
  windowId_ = windowId;
  scale_ = scale;
  drawing_ = drawing;
  kept_ = drawn;
  return drawn;
}

}  // namespace dunlin::sim
