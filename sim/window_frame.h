// What the window server keeps of a window: the picture it last drew, from
// its drawing at a scale. A capture of a window whose drawing has not changed
// since is that same picture, as a compositor's backing store would give it,
// without drawing every text run again.
#pragma once

#include <cstdint>
#include <memory>

#include "base/mutex.h"
#include "drawing.h"

namespace dunlin::sim {

class WindowFrame {
 public:
  // The picture of `drawing` at `scale`: the one kept when the last call drew
  // the same window the same (the same drawing, or an equal one), else drawn
  // now and kept instead.
  std::shared_ptr<const Rendered> picture(std::uint32_t windowId,
                                          std::shared_ptr<const Drawing> drawing, double scale);

 private:
  Mutex mu_;
  std::uint32_t windowId_ DUNLIN_GUARDED_BY(mu_) = 0;
  double scale_ DUNLIN_GUARDED_BY(mu_) = 0;
  std::shared_ptr<const Drawing> drawing_ DUNLIN_GUARDED_BY(mu_);
  std::shared_ptr<const Rendered> kept_ DUNLIN_GUARDED_BY(mu_);
};

}  // namespace dunlin::sim
