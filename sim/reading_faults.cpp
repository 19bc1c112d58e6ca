/*
 * Reworks a finished reception tree in place according to the knobs. One pass over the nodes moves
 * texts and spoils frames; then the menu bar may change owner and the window may be linked in
 * below itself. Nodes are looked up by keys built from the window's key.
 */
#include "reading_faults.h"

#include <algorithm>

namespace dunlin::sim {
namespace {

bool listed(const std::vector<std::string>& roles, const std::string& role) {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

void appendChild(Node& parent, const Element& child) {
  const AxRead* kids = parent.find("AXChildren");
  // Makes sure a list is there, since std::get below throws on another type.
  if (!kids || !kids->value.get<AxList>()) parent.put("AXChildren", AxList{});
  for (auto& [name, r] : parent.attrs)
    if (name == "AXChildren") std::get<AxList>(r.value).push_back(child);
}

void removeChild(Node& parent, std::uint64_t token) {
  for (auto& [name, r] : parent.attrs)
    if (auto* list = name == "AXChildren" ? std::get_if<AxList>(&r.value) : nullptr)
      std::erase_if(*list, [&](const AxValue& v) {
        const Element* e = v.get<Element>();
        return e && e->token() == token;
      });
}

}  // namespace

void applyReadingFaults(TreeBuilder& b, Node& app, Node& win, const ReadingKnobs& k) {
  const bool texts = k.textIn != TextIn::value;
  const bool frames = !k.zeroFrames.empty() || !k.missingFrames.empty();
  if (texts || frames)
    for (const auto& node : b.tree().nodes) {
      Node& n = *node;
      // Spares the window's own node and those of other windows.
      if (n.window != win.window || &n == &win) continue;
      const std::string role = n.text("AXRole");
      if (texts && role == "AXStaticText") {
        if (const AxRead* v = n.find("AXValue")) {
          // Copied before the drop, because v points into the node's attributes.
          AxRead moved = *v;
          n.drop("AXValue");
          n.put(k.textIn == TextIn::title ? "AXTitle" : "AXDescription", std::move(moved));
        }
      }
      // Missing wins for a role named in both lists.
      if (listed(k.missingFrames, role)) {
        n.drop("AXPosition");
        n.drop("AXSize");
      } else if (listed(k.zeroFrames, role) && n.find("AXSize")) {
        n.put("AXSize", AxSize{0, 0});
      }
    }
  if (k.appMenuBar)
    if (Node* bar = b.tree().find(b.tokens().of(win.key + "/menubar"))) {
      // Both child lists and AXParent change together, so walking up and down gives the same
      // owner.
      removeChild(win, bar->token);
      appendChild(app, TreeBuilder::ref(*bar));
      bar->put("AXParent", TreeBuilder::ref(app));
      app.put("AXMenuBar", TreeBuilder::ref(*bar));
    }
  if (k.cycle)
    for (const char* part : {"/messages", "/input/scroll"})
      if (Node* n = b.tree().find(b.tokens().of(win.key + part)))
        appendChild(*n, TreeBuilder::ref(win));
}

}  // namespace dunlin::sim
