/*
 * Builds tree nodes from JSON descriptions and checks them on the way. addRawElement makes one
 * node, then fills in its attributes and children; an element found inside an attribute value
 * comes back to it through a callback and becomes a detached node that the attribute refers to.
 * The depth passed along bounds both kinds of nesting. Each node also records the pointer to its
 * own description. The check functions run the same code on a throwaway tree, so checking and
 * building follow the same rules.
 */
#include "raw_element.h"

#include <limits>

#include "ax_json.h"

namespace dunlin::sim {
namespace {

// These fields go through decodeAttribute like the entries of "attributes", so they take the same
// notation, failures included.
constexpr std::pair<const char*, const char*> kShorthands[] = {
    {"role", "AXRole"},   {"subrole", "AXSubrole"},         {"title", "AXTitle"},
    {"value", "AXValue"}, {"description", "AXDescription"},
};

AxRead geometry(const At& a, bool point, TreeBuilder& b, const std::string& key, std::int32_t pid,
                std::uint32_t window, const std::string& pointer, int depth) {
  // An array is read as a pair of numbers, with `point` choosing position or size. Other forms use
  // the general notation, which allows errors and values of the wrong type.
  if (a.v.is_array()) {
    if (a.size() != 2) a.fail(point ? "must be [x, y]" : "must be [width, height]");
    double x = a[0].number(), y = a[1].number();
    return {axerr::success, point ? AxValue(AxPoint{x, y}) : AxValue(AxSize{x, y})};
  }
  return decodeAttribute(a, [&](const At& e) {
    Node* n = addRawElement(b, nullptr, e, key, pointer, pid, window, depth);
    return n ? TreeBuilder::ref(*n) : Element();
  });
}

// Only checks the form; nothing from the press is stored on the node.
void checkPress(const At& p) {
  p.object({"result", "delay", "set", "value"});
  if (p.has("result"))
    p["result"].integer(std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max());
  if (p.has("delay")) p["delay"].seconds();
  if (p.has("set")) {
    try {
      // Built only because the constructor throws on bad syntax. Whether the pointer leads to
      // anything is not checked here.
      nlohmann::json::json_pointer ptr(p["set"].text());
      (void)ptr;
    } catch (const nlohmann::json::exception& x) {
      p["set"].fail(std::string("is not a JSON pointer: ") + x.what());
    }
    if (!p.has("value")) p.fail("a \"set\" needs a \"value\"");
  } else if (p.has("value")) {
    p["value"].fail("belongs to a \"set\"");
  }
}

}  // namespace

void putAttributes(TreeBuilder& b, Node& n, const At& attributes, int depth) {
  attributes.anyObject();
  for (const auto& item : attributes.v.items()) {
    const std::string name = item.key();  // a plain name: lambdas below capture it
    // Counts the elements in this attribute to keep their keys apart: the first gets "k/@AXFoo",
    // the second "k/@AXFoo/2", the third "k/@AXFoo/3".
    int made = 0;
    At a = attributes[name];
    std::string base = n.key + "/@" + name;
    n.put(name, decodeAttribute(a, [&](const At& e) {
            std::string key = made++ ? base + "/" + std::to_string(made) : base;
            // The pointer of an override lies in the window's "attributes".
            std::string pointer = n.part == Part::raw ? n.ref : "";
            // Cuts the attribute's own path off the element's path and appends the rest, so e.path
            // has to begin with a.path.
            pointer = pointerTo(pointer + "/attributes", name) + e.path.substr(a.path.size());
            Node* el = addRawElement(b, nullptr, e, key, pointer, n.pid, n.window, depth + 1);
            return el ? TreeBuilder::ref(*el) : Element();
          }));
  }
}

Node* addRawElement(TreeBuilder& b, Node* parent, const At& d, const std::string& key,
                    const std::string& pointer, std::int32_t pid, std::uint32_t window, int depth) {
  // Tested before a node is made, so runaway nesting stops here. Depth 100 still passes and 101
  // fails.
  if (depth > kMaxRawDepth)
    d.fail("elements nest deeper than " + std::to_string(kMaxRawDepth) + " levels");
  d.object({"name", "role", "subrole", "title", "value", "description", "rect", "position", "size",
            "actions", "attributes", "children", "settable", "press", "vanishAfterReads"});
  Node* n = b.add(parent, key, "");
  // Without a node the rest of the description is skipped; the callbacks turn the null into an
  // empty Element.
  if (!n) return nullptr;
  n->part = Part::raw;
  n->ref = pointer;
  n->pid = pid;
  n->window = window;
  auto make = [&](const std::string& sub) {
    return [&b, n, sub, pointer, pid, window, depth, &d](const At& e) {
      Node* el = addRawElement(b, nullptr, e, n->key + "/@" + sub,
                               pointer + e.path.substr(d.path.size()), pid, window, depth + 1);
      return el ? TreeBuilder::ref(*el) : Element();
    };
  };
  for (auto [field, name] : kShorthands)
    if (d.has(field)) n->put(name, decodeAttribute(d[field], make(name)));
  if (d.has("rect")) {
    if (d.has("position") || d.has("size")) d["rect"].fail("stands for \"position\" and \"size\"");
    putRect(*n, d["rect"].rect());
  }
  if (d.has("position"))
    n->put("AXPosition", geometry(d["position"], true, b, n->key + "/@AXPosition", pid, window,
                                  pointer + "/position", depth + 1));
  if (d.has("size"))
    n->put("AXSize", geometry(d["size"], false, b, n->key + "/@AXSize", pid, window,
                              pointer + "/size", depth + 1));
  if (d.has("actions")) {
    At a = d["actions"];
    if (a.v.is_array()) {
      n->actions = {axerr::success, a.texts()};
    } else {
      // Decoded just for its error code: a value that decodes successfully is not a list of names,
      // so it is refused.
      AxRead r = decodeAttribute(a, make("actions"));
      if (r.err == axerr::success) a.fail("must be a list of names or {\"error\": code}");
      n->actions = {r.err, {}};
    }
  }
  if (d.has("settable")) n->settable = d["settable"].texts();
  if (d.has("press")) checkPress(d["press"]);
  if (d.has("vanishAfterReads"))
    n->vanishAfterReads = static_cast<int>(
        d["vanishAfterReads"].integer(0, std::numeric_limits<std::int32_t>::max()));
  if (d.has("children")) {
    At c = d["children"];
    if (c.v.is_array()) {
      // Put before the loop so that an empty array still gives the node an AXChildren attribute.
      n->put("AXChildren", AxList{});
      for (std::size_t i = 0; i < c.v.size(); ++i) {
        At child = c[i];
        // The name only affects the key; the pointer uses the index. Under key "a", a third child
        // named "ok" gets key "a/ok" and pointer ending "/children/2"; unnamed, its key is "a/2".
        // The type tests come first because the child has not been checked yet.
        std::string name =
            child.v.is_object() && child.v.contains("name") && child.v["name"].is_string()
                ? child.v["name"].get<std::string>()
                : std::to_string(i);
        addRawElement(b, n, child, key + "/" + name, pointer + "/children/" + std::to_string(i),
                      pid, window, depth + 1);
      }
    } else {
      AxRead r = decodeAttribute(c, make("children"));
      if (r.err == axerr::success) c.fail("must be a list of elements or {\"error\": code}");
      n->put("AXChildren", r);
    }
  }
  // Left until last, so these overrides are put after the shorthands, geometry and children set
  // above.
  if (d.has("attributes")) putAttributes(b, *n, d["attributes"], depth);
  return n;
}

void checkRawElement(const At& desc) {
  Tree tree;
  TokenTable tokens;
  std::set<std::string> none;
  std::vector<Vanish> noFaults;
  TreeBuilder b(tree, tokens, none, noFaults);
  addRawElement(b, nullptr, desc, "check", "", 0, 0);
}

// Elements inside the value are each checked as a root of their own, with depth starting at 0
// again. The empty Element returned is a filler, as only a thrown error matters.
void checkAttribute(const At& attribute) {
  decodeAttribute(attribute, [](const At& e) {
    checkRawElement(e);
    return Element();
  });
}

}  // namespace dunlin::sim
