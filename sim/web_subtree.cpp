#include "web_subtree.h"

#include <algorithm>

#include "window_tree.h"

namespace dunlin::sim {
namespace {

constexpr int kFanOut = 4;

struct Grower {
  TreeBuilder& b;
  const Rect& area;
  const Rect& frame;
  const std::vector<std::string>& texts;
  const WebSubtree& web;
  int made = 0;
  std::size_t nextText = 0;

  // The line a leaf stands on: leaves take the area's lines in turn.
  Rect lineAt(int n) const {
    const int lines = std::max(1, static_cast<int>(area.height / 20));
    return {area.x + 24, area.y + 20.0 * (n % lines), std::max(0.0, area.width - 48), 20};
  }

  void leaf(Node* parent, const std::string& key) {
    const int n = made++;
    if (n % 3 == 2) {
      Node* img = b.add(parent, key, "AXImage");
      if (img) putRect(*img, toScreen({area.x + 24, lineAt(n).y, 20, 20}, frame));
      return;
    }
    Node* t = b.add(parent, key, "AXStaticText");
    if (!t) return;
    putRect(*t, toScreen(lineAt(n), frame));
    // The region's texts come first, in order, each once; then empty ones.
    t->put("AXValue", nextText < texts.size() ? texts[nextText++] : std::string());
  }

  // Depth first, so the first branch goes all the way down before the
  // budget runs out.
  void grow(Node* parent, const std::string& key, int level) {
    for (int i = 0; i < kFanOut && made < web.elements; ++i) {
      const std::string k = key + "/" + std::to_string(i);
      if (i % 2 == 0 && level + 1 < web.depth) {
        Node* g = b.add(parent, k, "AXGroup");
        ++made;
        if (!g) continue;
        putRect(*g, toScreen(area, frame));
        grow(g, k, level + 1);
      } else {
        leaf(parent, k);
      }
    }
  }
};

}  // namespace

void addWebSubtree(TreeBuilder& b, Node* parent, const std::string& key, const Rect& area,
                   const Rect& frame, const std::vector<std::string>& texts,
                   const WebSubtree& web) {
  Node* root = b.add(parent, key, "AXWebArea");
  if (!root) return;
  putRect(*root, toScreen(area, frame));
  Grower g{b, area, frame, texts, web};
  // Each round below the web area adds at least one element, so the
  // budget is always spent.
  for (int round = 0; g.made < web.elements; ++round)
    g.grow(root, key + "/" + std::to_string(round), 0);
}

}  // namespace dunlin::sim
