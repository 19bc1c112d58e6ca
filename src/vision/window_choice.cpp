#include "vision/window_choice.h"

#include "desktop/qianniu.h"
#include "desktop/title_tail.h"

namespace dunlin {

std::optional<ShareableWindow> receptionWindow(const std::vector<ShareableWindow>& windows) {
  for (const ShareableWindow& w : windows) {
    if (!w.bundleId || *w.bundleId != bundleId) continue;
    const std::string_view title = w.title ? std::string_view(*w.title) : std::string_view();
    for (std::string_view tail : receptionTails)
      if (endsWithWhole(title, tail)) return w;
  }
  return std::nullopt;
}

}  // namespace dunlin
