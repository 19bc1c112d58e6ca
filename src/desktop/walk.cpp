#include "desktop/walk.h"

#include <vector>

#include "desktop/element.h"

namespace dunlin {

void walk(Platform& p, const Element& root, std::int64_t depth, std::int64_t max,
          std::span<const std::string_view> prefetch, const Visitor& visit,
          std::span<const SubtreePause> pauses) {
  if (depth > max) return;
  std::vector<Element> children = kids(p, root);
  if (children.empty()) return;
  SubtreeQuery query;
  query.names.assign(prefetch.begin(), prefetch.end());
  query.max = max;
  query.notEntered = {"AXMenuBar"};
  query.pauses.assign(pauses.begin(), pauses.end());
  // Elements met so far, the root included: an element that a faulty tree
  // lists again (as its own descendant, or twice) is visited once only, so a
  // cycle cannot multiply the walk.
  SubtreeCursor cursor(root, depth, std::move(children));
  for (;;) {
    const std::vector<SubtreeNode> run = p.copySubtree(cursor, query);
    if (run.empty()) return;
    for (const SubtreeNode& node : run) {
      if (notEntered(query, node)) continue;
      const std::string role = textOf(node.role());
      visit(Visit{node.el, role, node.attrs()});
    }
  }
}

}  // namespace dunlin
