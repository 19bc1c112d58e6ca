// Round trips of the reading calls through a desktop. With `runs`, a run of
// a tree read goes through to the desktop as one call; without, it is read
// element by element through this wrapper (the seam's default), each visit
// before the next read, as the walk read before runs.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "seam/platform_wrapper.h"

namespace dunlin::testing {

class RoundTrips : public PlatformWrapper {
 public:
  RoundTrips(Platform& target, bool runs) : PlatformWrapper(target), runs_(runs) {}
  long calls = 0;
  AxRead copyAttribute(const Element& el, std::string_view n) override {
    return ++calls, PlatformWrapper::copyAttribute(el, n);
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    return ++calls, PlatformWrapper::copyAttributes(el, names);
  }
  AxActions copyActionNames(const Element& el) override {
    return ++calls, PlatformWrapper::copyActionNames(el);
  }
  std::vector<SubtreeNode> copySubtree(SubtreeCursor& cursor, const SubtreeQuery& query) override {
    if (!runs_) return PlatformWrapper::copySubtree(cursor, query);
    return ++calls, target().copySubtree(cursor, query);
  }

 private:
  bool runs_;
};

}  // namespace dunlin::testing
