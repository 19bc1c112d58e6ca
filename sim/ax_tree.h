// The accessibility tree of the simulated desktop, generated from the scene.
//
// Every element has a key, a path made from what it is in the model (such as
// "win1/conv/c3" for the entry of conversation c3 in window 1), and its token
// comes from that key: the same entry keeps its token however often the tree
// is generated again, and a token whose element is gone finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene.h"
#include "seam/ax_value.h"
#include "seam/geometry.h"

namespace dunlin::sim {

// What an element stands for in the model: what a press or a write does.
enum class Part : std::uint8_t {
  other,
  app,
  window,
  closeButton,     // a window's close button
  minimizeButton,  // a window's minimise button
  input,           // the reply box
  search,          // the conversation search field
  entry,           // a conversation entry (ref: its conversation id)
  sheetButton,     // index: which button of the sheet
  sendButton,
  workbenchButton,  // the button that opens the reception window
  noticeClose,
  dialogButton,
  messageArea,  // the message view: scrolls by page
  scrollBar,    // its vertical scroll bar: a written value moves the view
  raw,          // described by the scene (ref: its pointer inside the window's element)
};

struct Node {
  std::string key;
  std::uint64_t token = 0;
  std::vector<std::pair<std::string, AxRead>> attrs;
  AxActions actions{axerr::success, {}};
  std::vector<std::string> settable;  // attributes a write may change (raw elements)
  Part part = Part::other;
  std::int32_t pid = 0;      // of its application
  std::uint32_t window = 0;  // id of its window (0 for the application)
  int index = -1;
  std::string ref;
  std::optional<int> vanishAfterReads;

  const AxRead* find(std::string_view name) const;
  void put(std::string_view name, AxRead read);  // adds or replaces
  void put(std::string_view name, AxValue value) {
    put(name, AxRead{axerr::success, std::move(value)});
  }
  void drop(std::string_view name);
  std::string text(std::string_view name) const;  // a string attribute, or ""
};

// Keys to tokens, kept across generations of the tree.
class TokenTable {
 public:
  std::uint64_t of(const std::string& key);
  // Forgets every key; tokens handed out before are never given again.
  void reset() {
    ids_.clear();
    generations_.clear();
  }
  // The generation of a group of elements that the app re-creates whenever
  // what it shows changes (`signature`): it goes up each time the signature
  // differs from the one last given. Keys made with it name new elements,
  // so the handles of the old ones fail.
  std::uint64_t generation(const std::string& group, std::uint64_t signature);
  // Forgets a key and every key below it: the elements are made again with
  // new tokens, and handles to the old ones fail.
  void renew(const std::string& key);

 private:
  std::unordered_map<std::string, std::uint64_t> ids_;
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> generations_;
  std::uint64_t next_ = 1;
};

struct Tree {
  std::vector<std::unique_ptr<Node>> nodes;  // parents before their children
  std::unordered_map<std::uint64_t, Node*> byToken;
  Node* find(std::uint64_t token) const;
};

// Makes nodes and links them: "AXChildren" and "AXParent" follow from add().
class TreeBuilder {
 public:
  TreeBuilder(Tree& tree, TokenTable& tokens, const std::set<std::string>& vanished,
              const std::vector<Vanish>& faults);

  // A new element, the last child of `parent` (nullptr: a root). nullptr
  // when the element has vanished; then nothing below it is made either.
  Node* add(Node* parent, const std::string& key, std::string_view role);
  // An element that is no one's child, such as the value of an attribute.
  Node* detached(const std::string& key, std::string_view role);

  static Element ref(const Node& n) { return Element(n.token); }
  Tree& tree() { return tree_; }
  TokenTable& tokens() { return tokens_; }

 private:
  Node* make(const std::string& key, std::string_view role);
  Tree& tree_;
  TokenTable& tokens_;
  const std::set<std::string>& vanished_;
  const std::vector<Vanish>& faults_;
};

// "AXPosition" and "AXSize" of a rectangle.
void putRect(Node& n, const Rect& r);

// The application element key of a process.
std::string appKey(std::int32_t pid);
std::string windowKey(std::uint32_t id);

// The whole desktop's tree: every application and its shown windows.
// Elements whose keys are in `vanished` are left out with all below them.
Tree buildTree(const Scene& scene, const std::set<std::string>& vanished, TokenTable& tokens);

}  // namespace dunlin::sim
