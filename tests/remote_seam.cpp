/*
 * Turns the answers of a Platform into JSON that can be compared between backends, and checks
 * rules that hold for each of them. seamTranscript asks for the desktop facts, then the
 * applications, then walks the elements and finally the windows. One Names object numbers the
 * elements as they turn up and doubles as the queue of that walk, so the order of the calls shapes
 * the result. expectSeamContract probes failing cases first, then takes a transcript to compare
 * batched with single reads, and reads trees in runs of different sizes. transcriptDiff reports
 * where two results part.
 */
#include "remote_seam.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>

#include "seam/fnv.h"

namespace dunlin::testing {

using nlohmann::json;

namespace {

// Doubles as text: exact, and NaN compares equal to itself.
json num(double d) {
  // Seventeen significant digits tell any two doubles apart: 0.1 becomes "0.10000000000000001".
  // The buffer has ample room for sign, point and exponent.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// Kept as binary because the text may not be valid UTF-8, which a JSON string could not be dumped
// with by default.
json bytes(const std::string& s) {
  return json::binary(std::vector<std::uint8_t>(s.begin(), s.end()));
}

// index maps a token to the element's position in order. Both grow together, so a number given out
// here is also where the element stands in the walk.
struct Names {
  std::map<std::uint64_t, std::size_t> index;
  std::deque<Element> order;  // elements in the order first met
  json name(const Element& e) {
    if (!e) return nullptr;
    // The number offered is the next free one; emplace ignores it when the token is already known
    // and returns the old entry. Tokens 90, 17, 90 thus become 0, 1, 0.
    auto [it, fresh] = index.emplace(e.token(), order.size());
    if (fresh) order.push_back(e);
    return it->second;
  }
};

// Wraps each value in an object keyed by its type, so the integer 1 and the boolean 1 stay
// different. Elements inside the value, also those deep in lists, are given numbers on the way and
// so join the walk.
json describe(const AxValue& v, Names& names) {
  if (v.none()) return nullptr;
  if (auto s = v.get<std::string>()) return {{"str", bytes(*s)}};
  if (auto n = v.get<AxNumber>()) {
    switch (n->kind) {
      case AxNumber::Kind::boolean:
        return {{"bool", n->integer}};
      case AxNumber::Kind::integer:
        return {{"int", n->integer}};
      case AxNumber::Kind::fraction:
        return {{"frac", num(n->value)}};
    }
  }
  if (auto e = v.get<Element>()) return {{"el", names.name(*e)}};
  if (auto l = v.get<AxList>()) {
    json out = json::array();
    for (const AxValue& item : *l) out.push_back(describe(item, names));
    return {{"list", out}};
  }
  if (auto p = v.get<AxPoint>()) return {{"pt", {num(p->x), num(p->y)}}};
  if (auto s = v.get<AxSize>()) return {{"size", {num(s->width), num(s->height)}}};
  if (auto o = v.get<AxOther>()) return {{"other", o->kind}};
  // Reached by a value of no type listed above; two such values compare equal.
  return "?";
}

// Gives [error, value]. Single and batched reads both pass through here, so they can be compared
// directly.
json describe(const AxRead& r, Names& names) { return {r.err, describe(r.value, names)}; }

json describeRect(const Rect& r) { return {num(r.x), num(r.y), num(r.width), num(r.height)}; }

// The "some" wrapper keeps an optional that holds a JSON null apart from an empty optional.
json optionalJson(const std::optional<json>& j) { return j ? json{{"some", *j}} : json(nullptr); }

// Covers the pixel bytes alone; the transcript records width and height beside the hash. The text
// is padded to 16 hex digits.
std::string hashPixels(const Bitmap& b) {
  Fnv1a h;
  for (std::uint8_t byte : b.rgba) h.add(byte);
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h.h));
  return buf;
}

// The views point into the strings of v, so v must outlive the result.
std::vector<std::string_view> views(const std::vector<std::string>& v) {
  return {v.begin(), v.end()};
}

}  // namespace

json seamTranscript(Platform& d, const SeamScope& scope) {
  json t;
  Names names;
  t["axTrusted"] = d.axTrusted();
  t["screenCapturePreflight"] = d.screenCapturePreflight();
  t["frontmostBundleId"] = optionalJson(d.frontmostBundleId());
  t["sessionDictionary"] = optionalJson(d.sessionDictionary());
  t["onScreenWindowList"] = optionalJson(d.onScreenWindowList());

  json apps = json::array();
  for (const std::string& id : scope.bundleIds) {
    for (const RunningApp& a : d.runningApplications(id)) {
      json app{{"bundleId", id}, {"pid", a.pid}, {"active", a.active}};
      if (a.bundleURL) {
        app["bundleURL"] = *a.bundleURL;
        app["bundleInfo"] = optionalJson(d.bundleInfo(*a.bundleURL));
      }
      // Naming the application element puts it in the queue, which is how the walk below gets its
      // starting points.
      app["element"] = names.name(d.applicationElement(a.pid));
      apps.push_back(std::move(app));
    }
  }
  t["apps"] = std::move(apps);

  // Every element met is read in full, in the order met, breadth first.
  std::vector<std::string_view> attrNames = views(scope.attributes);
  json elements = json::array();
  // Reading an element may append to names.order, so the size is checked anew on each turn. A
  // cycle ends by itself, because a known token is not queued again; maxElements bounds a very
  // large tree.
  for (std::size_t i = 0; i < names.order.size() && i < scope.maxElements; ++i) {
    Element e = names.order[i];
    json single = json::object();
    for (const std::string& a : scope.attributes)
      single[a] = describe(d.copyAttribute(e, a), names);
    json batch = json::array();
    for (const AxRead& r : d.copyAttributes(e, attrNames)) batch.push_back(describe(r, names));
    AxActions actions = d.copyActionNames(e);
    elements.push_back(
        {{"single", single}, {"batch", batch}, {"actions", {actions.err, actions.names}}});
  }
  t["elements"] = std::move(elements);
  // Counts the elements met, including those beyond maxElements that were named but not read.
  t["elementCount"] = names.order.size();

  ShareableContent content = d.shareableContent();
  json windows = json::array();
  for (std::size_t i = 0; i < content.windows.size(); ++i) {
    const ShareableWindow& w = content.windows[i];
    json win{{"id", w.windowId},
             {"bundleId", optionalJson(w.bundleId)},
             {"title", optionalJson(w.title)},
             {"onScreen", w.onScreen},
             {"frame", describeRect(w.frame)}};
    double scale = d.pixelScale(w);
    win["scale"] = num(scale);
    // The limit is on the position in the list, so an off-screen window among the first ones uses
    // up a place. Sides are measured in pixels: a frame 1200 wide at scale 2 asks for 2400, well
    // under 8192.
    if (i < scope.maxCaptures && w.onScreen && w.frame.w() * scale <= 8192 &&
        w.frame.h() * scale <= 8192) {
      Capture c = d.captureWindow(w, static_cast<int>(w.frame.w() * scale),
                                  static_cast<int>(w.frame.h() * scale));
      win["capture"] = {{"error", optionalJson(c.error)},
                        {"width", c.image.width},
                        {"height", c.image.height},
                        {"pixels", hashPixels(c.image)}};
    }
    windows.push_back(std::move(win));
  }
  t["shareable"] = {{"error", optionalJson(content.error)}, {"windows", windows}};
  return t;
}

// The writes below go to elements that must refuse them, so the desktop stays as it was.
void expectSeamContract(Platform& d, const SeamScope& scope) {
  // No element, and the element of a process that does not run, answer errors.
  for (Element e : {Element{}, d.applicationElement(999999)}) {
    SCOPED_TRACE(e ? "gone process" : "no element");
    AxRead r = d.copyAttribute(e, "AXRole");
    EXPECT_NE(r.err, axerr::success);
    EXPECT_TRUE(r.value.none());
    std::vector<std::string_view> two{"AXRole", "AXTitle"};
    auto batch = d.copyAttributes(e, two);
    // A batch on a bad element still owes one answer for each name; the loop after it relies on
    // real entries to check.
    ASSERT_EQ(batch.size(), 2u);
    for (const AxRead& b : batch) EXPECT_NE(b.err, axerr::success);
    EXPECT_NE(d.copyActionNames(e).err, axerr::success);
    EXPECT_NE(d.performAction(e, "AXPress"), axerr::success);
    EXPECT_NE(d.setAttribute(e, "AXValue", AxValue{std::string("x")}), axerr::success);
  }
  EXPECT_TRUE(d.copyAttributes(Element{}, {}).empty());
  EXPECT_FALSE(d.bundleInfo("/nowhere/at/all.app").has_value());
  EXPECT_TRUE(d.runningApplications("org.example.not-running").empty());

  // A batch gives exactly the single reads, element by element.
  json t = seamTranscript(d, scope);
  ASSERT_TRUE(t["elements"].is_array());
  for (std::size_t i = 0; i < t["elements"].size(); ++i) {
    const json& e = t["elements"][i];
    for (std::size_t k = 0; k < scope.attributes.size(); ++k) {
      SCOPED_TRACE("element " + std::to_string(i) + " " + scope.attributes[k]);
      // Batch answers are matched by position and single ones by name, so this also checks that a
      // batch keeps the order of the names asked.
      EXPECT_EQ(e["batch"][k], e["single"][scope.attributes[k]]);
    }
  }
  // A tree read in runs gives exactly what it gives element by element, with
  // runs of any size and a pause after every window, and the action names of
  // the entry-sized titled groups asked within the run.
  std::size_t treeNodes = 0, named = 0;
  for (const std::string& id : scope.bundleIds) {
    for (const RunningApp& a : d.runningApplications(id)) {
      SCOPED_TRACE("tree of " + id);
      const Element app = d.applicationElement(a.pid);
      // Reads one application's tree to the end and returns an array of runs. Each call has its
      // own Names, so numbering starts again at 0 and two reads of the same tree can be compared.
      auto read = [&](bool byElement, std::size_t most) {
        SubtreeQuery query;
        query.names = {"AXTitle", "AXPosition", "AXSize", "AXValue"};
        query.max = 40;
        query.notEntered = {"AXMenuBar"};
        query.pauses = {{"AXWindow", ""}};
        query.actions =
            SubtreeActions{"AXGroup", "AXTitle", "AXPosition", "AXSize", 180, 320, 36, 90, 2};
        query.maxElements = most;
        Names names;
        json out = json::array();
        // The top level is fetched with a plain read and handed to the cursor. If that read fails,
        // the list of children stays empty.
        AxRead kids = d.copyAttribute(app, "AXChildren");
        std::vector<Element> children;
        if (const AxList* l = kids.value.get<AxList>())
          for (const AxValue& v : *l)
            if (const Element* e = v.get<Element>()) children.push_back(*e);
        SubtreeCursor cursor(app, 0, children);
        // The cursor carries the place from one run to the next, and an empty run marks the end.
        // The bound on runs keeps a cursor that makes no progress from looping for good.
        for (std::size_t runs = 0; runs < scope.maxElements; ++runs) {
          std::vector<SubtreeNode> run =
              byElement ? copySubtreeByElement(d, cursor, query) : d.copySubtree(cursor, query);
          if (run.empty()) break;
          json nodes = json::array();
          for (const SubtreeNode& n : run) {
            json reads = json::array();
            for (const AxRead& r : n.reads) reads.push_back(describe(r, names));
            // Null says that the names were not asked for, which differs from asking and getting
            // an error or an empty list.
            json actions = nullptr;
            if (n.actions) actions = {n.actions->err, n.actions->names};
            nodes.push_back({names.name(n.el), n.withChildren, std::move(reads), actions});
            if (n.actions) ++named;
          }
          out.push_back(std::move(nodes));
        }
        return out;
      };
      // Removes the borders between runs, which depend on the run size: [[a,b,c],[d]] and
      // [[a],[b,c,d]] both become [a,b,c,d].
      auto flat = [](const json& runs) {
        json out = json::array();
        for (const json& run : runs)
          for (const json& n : run) out.push_back(n);
        return out;
      };
      const json byElement = read(true, 1000000);
      treeNodes += flat(byElement).size();
      EXPECT_EQ(transcriptDiff(flat(read(false, 1000000)), flat(byElement)), "");
      // At most three elements a run, so the tree is split in many places and the cursor must
      // resume without losing or repeating nodes.
      const json small = read(false, 3);
      for (const json& run : small) EXPECT_LE(run.size(), 3u);
      EXPECT_EQ(transcriptDiff(flat(small), flat(byElement)), "");
    }
  }
  // Without these counts the comparisons above would also pass on empty trees.
  if (!scope.bundleIds.empty()) {
    EXPECT_GT(treeNodes, 0u) << "no tree was read";
  }
  if (scope.entries) {
    EXPECT_GT(named, 0u) << "no action names were asked in a run";
  }

  for (const json& w : t["shareable"]["windows"]) {
    // Windows that were not captured have no "capture" key, and those whose capture failed have no
    // size to check.
    if (!w.contains("capture") || !w["capture"]["error"].is_null()) continue;
    SCOPED_TRACE("capture of window " + w["id"].dump());
    EXPECT_GT(w["capture"]["width"].get<int>(), 0);
    EXPECT_GT(w["capture"]["height"].get<int>(), 0);
  }
}

std::string transcriptDiff(const json& a, const json& b) {
  if (a == b) return {};
  // The result is a JSON Patch that leads from a to b. Invalid UTF-8 is replaced in the printout,
  // because the default would throw.
  return json::diff(a, b).dump(1, ' ', false, json::error_handler_t::replace);
}

}  // namespace dunlin::testing
