/*
 * Generates the accessibility tree from the scene. buildTree makes a root for each application and
 * has addWindow fill in its shown windows, while TreeBuilder creates the nodes, gives each the
 * token of its key and links it to its parent. A tree can be thrown away and built again, because
 * the TokenTable passed in outlives it and keeps the tokens. Two nodes of one tree must not share
 * a key, or they share a token and byToken finds only the later one.
 */
#include "ax_tree.h"

#include "ax_json.h"
#include "raw_element.h"
#include "window_tree.h"

namespace dunlin::sim {

// The pointer goes into attrs, so adding or dropping an attribute can leave it dangling.
const AxRead* Node::find(std::string_view name) const {
  for (const auto& [n, r] : attrs)
    if (n == name) return &r;
  return nullptr;
}

void Node::put(std::string_view name, AxRead read) {
  for (auto& [n, r] : attrs)
    if (n == name) {
      r = std::move(read);
      return;
    }
  attrs.emplace_back(std::string(name), std::move(read));
}

void Node::drop(std::string_view name) {
  std::erase_if(attrs, [&](const auto& a) { return a.first == name; });
}

std::string Node::text(std::string_view name) const {
  const AxRead* r = find(name);
  if (!r || r->err != axerr::success) return "";
  const std::string* s = r->value.get<std::string>();
  return s ? *s : "";
}

// next_ moves on only when the key was new. It starts at 1, so token 0 is not handed out.
std::uint64_t TokenTable::of(const std::string& key) {
  auto [it, fresh] = ids_.try_emplace(key, next_);
  if (fresh) ++next_;
  return it->second;
}

// The '/' test keeps siblings apart: renewing "win1" also forgets "win1/input" but leaves "win10"
// alone.
void TokenTable::renew(const std::string& key) {
  std::erase_if(ids_, [&](const auto& item) {
    const std::string& k = item.first;
    return k == key || (k.size() > key.size() && k.starts_with(key) && k[key.size()] == '/');
  });
}

// A new group starts at 0: signatures 7, 7, 9, 7 give 0, 0, 1, 2, so returning to an old signature
// still makes a new generation.
std::uint64_t TokenTable::generation(const std::string& group, std::uint64_t signature) {
  auto [it, fresh] = generations_.try_emplace(group, signature, 0);
  if (!fresh && it->second.first != signature) it->second = {signature, it->second.second + 1};
  return it->second.second;
}

Node* Tree::find(std::uint64_t token) const {
  auto it = byToken.find(token);
  return it == byToken.end() ? nullptr : it->second;
}

TreeBuilder::TreeBuilder(Tree& tree, TokenTable& tokens, const std::set<std::string>& vanished,
                         const std::vector<Vanish>& faults)
    : tree_(tree), tokens_(tokens), vanished_(vanished), faults_(faults) {}

Node* TreeBuilder::make(const std::string& key, std::string_view role) {
  // Checked before the token table is touched, so a vanished key is given no token here.
  if (vanished_.count(key)) return nullptr;
  auto node = std::make_unique<Node>();
  node->key = key;
  node->token = tokens_.of(key);
  if (!role.empty()) node->put("AXRole", std::string(role));
  for (const Vanish& v : faults_)
    if (v.path == key) node->vanishAfterReads = v.afterReads;
  Node* n = node.get();
  // The plain pointer stays good when nodes grows, since the vector moves only the unique_ptrs.
  tree_.byToken[n->token] = n;
  tree_.nodes.push_back(std::move(node));
  return n;
}

Node* TreeBuilder::add(Node* parent, const std::string& key, std::string_view role) {
  Node* n = make(key, role);
  if (!n || !parent) return n;
  // Copied at this moment, so a parent needs its pid and window set before anything is added below
  // it.
  n->pid = parent->pid;
  n->window = parent->window;
  n->put("AXParent", ref(*parent));
  const AxRead* kids = parent->find("AXChildren");
  // Anything but a list, an error included, gives way to an empty list here, so the std::get below
  // finds one.
  if (!kids || !kids->value.get<AxList>()) parent->put("AXChildren", AxList{});
  for (auto& [name, r] : parent->attrs)
    if (name == "AXChildren") std::get<AxList>(r.value).push_back(ref(*n));
  return n;
}

Node* TreeBuilder::detached(const std::string& key, std::string_view role) {
  return make(key, role);
}

void putRect(Node& n, const Rect& r) {
  n.put("AXPosition", AxPoint{r.x, r.y});
  n.put("AXSize", AxSize{r.width, r.height});
}

std::string appKey(std::int32_t pid) { return "app" + std::to_string(pid); }
std::string windowKey(std::uint32_t id) { return "win" + std::to_string(id); }

Tree buildTree(const Scene& scene, const std::set<std::string>& vanished, TokenTable& tokens) {
  Tree tree;
  TreeBuilder b(tree, tokens, vanished, scene.vanish);
  for (const App& app : scene.apps) {
    Node* a = b.add(nullptr, appKey(app.pid), "AXApplication");
    if (!a) continue;
    a->part = Part::app;
    a->pid = app.pid;
    a->put("AXTitle", app.name);
    a->put("AXFrontmost", AxNumber::boolean(app.active));
    a->put("AXChildren", AxList{});
    AxList windows;
    std::optional<Element> focused, main;
    const Node* focusedElement = nullptr;
    for (const Window& w : app.windows) {
      if (!w.shown) continue;
      Node* wn = addWindow(b, *a, w);
      if (!wn) continue;
      windows.push_back(TreeBuilder::ref(*wn));
      // Should the scene flag several windows, the first shown one counts.
      if (w.focused && !focused) focused = TreeBuilder::ref(*wn);
      if (w.main && !main) main = TreeBuilder::ref(*wn);
      if (!focusedElement) focusedElement = focusedElementOf(tree, w, tokens);
    }
    a->put("AXWindows", windows);
    a->put("AXFocusedWindow",
           focused ? AxRead{axerr::success, *focused} : AxRead{axerr::noValue, {}});
    a->put("AXMainWindow", main ? AxRead{axerr::success, *main} : AxRead{axerr::noValue, {}});
    a->put("AXFocusedUIElement", focusedElement
                                     ? AxRead{axerr::success, TreeBuilder::ref(*focusedElement)}
                                     : AxRead{axerr::noValue, {}});
    // Comes after the generated AXWindows, so that the scene's own value is the one put last.
    if (app.windowsAttr) {
      nlohmann::json holder = {{"AXWindows", *app.windowsAttr}};
      putAttributes(b, *a, At{holder, ""});
    }
  }
  return tree;
}

}  // namespace dunlin::sim
