#include "desktop/walk.h"

#include <unordered_set>
#include <vector>

#include "desktop/element.h"

namespace dunlin {
namespace {

struct Walker {
  Platform& p;
  std::int64_t max;
  std::span<const std::string_view> prefetch;
  const Visitor& visit;
  std::vector<std::string_view> withChildren;  // role, children, prefetch...
  std::vector<std::string_view> leafNames;     // role, prefetch...
  // Elements met so far, the root included: an element that a faulty tree
  // lists again (as its own descendant, or twice) is visited once only, so a
  // cycle cannot multiply the walk.
  std::unordered_set<std::uint64_t> seen;

  // Visits `children`, which lie one level below an element at `depth`.
  void visitAll(const std::vector<Element>& children, std::int64_t depth) {
    const bool expand = depth < max;  // whether a child's own children are read (depth + 1 <= max)
    const auto& names = expand ? withChildren : leafNames;
    const std::size_t skip = expand ? 2 : 1;
    for (const Element& child : children) {
      if (!seen.insert(child.token()).second) continue;
      std::vector<AxRead> reads = p.copyAttributes(child, names);
      if (reads.size() != names.size()) reads.resize(names.size());
      const std::string childRole = textOf(reads[0]);
      if (childRole == "AXMenuBar") continue;
      visit(Visit{child, childRole, std::span<const AxRead>(reads).subspan(skip)});
      if (expand) {
        std::vector<Element> grandchildren = elementsOf(reads[1]);
        if (!grandchildren.empty()) visitAll(grandchildren, depth + 1);
      }
    }
  }
};

}  // namespace

void walk(Platform& p, const Element& root, std::int64_t depth, std::int64_t max,
          std::span<const std::string_view> prefetch, const Visitor& visit) {
  if (depth > max) return;
  std::vector<Element> children = kids(p, root);
  if (children.empty()) return;
  Walker w{p, max, prefetch, visit, {}, {}, {root.token()}};
  w.withChildren = {"AXRole", "AXChildren"};
  w.withChildren.insert(w.withChildren.end(), prefetch.begin(), prefetch.end());
  w.leafNames = {"AXRole"};
  w.leafNames.insert(w.leafNames.end(), prefetch.begin(), prefetch.end());
  w.visitAll(children, depth);
}

}  // namespace dunlin
