#include "window_frame.h"

#include "seam/pixel_store.h"

namespace dunlin::sim {

std::shared_ptr<const Rendered> WindowFrame::picture(std::uint32_t windowId,
                                                     std::shared_ptr<const Drawing> drawing,
                                                     double scale) {
  {
    MutexLock lock(mu_);
    if (kept_ && windowId_ == windowId && scale_ == scale &&
        (drawing_ == drawing || *drawing_ == *drawing))
      return kept_;
  }
  // Drawn outside the lock: two captures at once each draw their own.
  // A picture no capture holds any more gives its pixels to the next one.
  std::shared_ptr<const Rendered> drawn(
      new Rendered(render(*drawing, scale)), [](const Rendered* r) {
        keepPixels(std::move(const_cast<Rendered*>(r)->image.rgba));
        delete r;
      });
  MutexLock lock(mu_);
  windowId_ = windowId;
  scale_ = scale;
  drawing_ = std::move(drawing);
  kept_ = drawn;
  return drawn;
}

}  // namespace dunlin::sim
