// The bounded pre-order walk: which elements it visits, in which order, and
// what it reads to get there.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "access_support.h"
#include "ax_json.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/walk.h"

namespace dunlin::testing {
namespace {

// Runs walk() over simulated windows and checks which elements reach its callback, in what order,
// and at what cost in reads. node() describes the tree, the support helpers turn it into a desktop
// and find the start element by path, and visits() folds a walk into "title:role" strings so that
// a whole order is compared at once. Where reads are counted, a CountingDesktop stands between the
// walk and the simulator. The start element itself is not expected among the visits.
json node(const std::string& name, const std::string& role, json children = json::array()) {
  // The name becomes the element's step in a tree path ("win1/L1/L2") and the title is what
  // visits() prints, so one label serves both.
  json n = {{"name", name}, {"title", name}, {"children", std::move(children)}};
  // An empty role leaves the key out, so that a test can put something else there, such as an
  // error object.
  if (!role.empty()) n["role"] = role;
  return n;
}

// The titles of the visited elements, each with the role the walk handed over.
std::vector<std::string> visits(Platform& p, const Element& root, std::int64_t depth,
                                std::int64_t max) {
  std::vector<std::string> out;
  static constexpr std::string_view title[] = {"AXTitle"};
  // The title is fetched together with the role, so v.attrs[0] belongs to title[0]; an element
  // whose role cannot be read comes out as "U:".
  walk(p, root, depth, max, title,
       [&](const Visit& v) { out.push_back(textOf(v.attrs[0]) + ":" + v.role); });
  return out;
}

TEST(Walk, PreOrderSkipsMenuBarsAndVisitsUnreadableRoles) {
  json unreadable = node("U", "", json::array({node("U1", "AXButton")}));
  // Only the role fails: the child U1 is still visited at its place in tree order, before B, while
  // U itself comes last.
  unreadable["role"] = {{"error", -25204}};
  auto d = simDesktop(rawWindowScene(json::array({
      node("A", "AXGroup",
           json::array({node("A1", "AXButton", json::array({node("A1a", "AXStaticText")})),
                        node("A2", "AXGroup",
                             json::array({node("deepMenu", "AXMenuBar",
                                               json::array({node("deepItem", "AXButton")}))}))})),
      node("M", "AXMenuBar",
           json::array({node("M1", "AXButton", json::array({node("M1a", "AXButton")}))})),
      unreadable,
      node("B", "AXButton"),
  })));
  // The element whose role cannot be read is asked again once the rest is
  // walked, and visited then.
  EXPECT_EQ(visits(*d, elementAt(*d, "win1"), 0, 40),
            (std::vector<std::string>{"A:AXGroup", "A1:AXButton", "A1a:AXStaticText", "A2:AXGroup",
                                      "U1:AXButton", "B:AXButton", "U:"}));
}

TEST(Walk, DepthRuleReachesMaxPlusOneLevels) {
  // A chain L1 (right under the window) to L7.
  json chain = json::array();
  for (int level = 7; level >= 1; --level) {
    std::string name = "L" + std::to_string(level);
    // Built from the bottom up: each pass wraps the chain so far as the children of the next
    // higher level, which leaves L1 outermost.
    chain = json::array({node(name, "AXGroup", chain)});
  }
  auto d = simDesktop(rawWindowScene(chain));
  Element root = elementAt(*d, "win1");
  std::string path = "win1";
  // levels[k] is the element k levels below the window, the root being levels[0], so the index
  // serves as k in the read check below.
  std::vector<Element> levels = {root};
  for (int level = 1; level <= 7; ++level) {
    path += "/L" + std::to_string(level);
    levels.push_back(elementAt(*d, path));
  }
  struct Row {
    std::int64_t depth, max;
    int deepest;  // the deepest level visited; 0: none
  };
  // With {2, 4} the root and levels 1 and 2 are expanded (2 + 2 <= 4), so level 3 is the deepest
  // visited; with {5, 4} the root already fails. The last two rows put the limits of int64 through
  // the same rule: at the maximum the root passes but no level below it does.
  const Row rows[] = {
      {0, 4, 5},
      {0, 0, 1},
      {0, 40, 7},
      {2, 4, 3},
      {5, 4, 0},
      {0, -1, 0},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 1},
      {std::numeric_limits<std::int64_t>::min(), 0, 7}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "depth " << row.depth << ", max " << row.max);
    CountingDesktop counted(*d);
    std::vector<std::string> expected;
    for (int level = 1; level <= row.deepest; ++level)
      expected.push_back("L" + std::to_string(level) + ":AXGroup");
    EXPECT_EQ(visits(counted, root, row.depth, row.max), expected);
    if (row.deepest == 0) {
      EXPECT_EQ(counted.calls, 0) << "nothing is read";
      continue;
    }
    // An element k levels down has its children read exactly when depth + k <= max.
    for (int level = 0; level <= 7; ++level) {
      SCOPED_TRACE(level);
      // Compared as max - level because depth + level would overflow in the row whose depth is the
      // int64 maximum.
      const bool expanded = level <= row.deepest && row.depth <= row.max - level;
      EXPECT_EQ(counted.readsOf(levels[level], "AXChildren"), expanded ? 1 : 0);
    }
  }
}

TEST(Walk, NoVisitsWithoutReadableChildren) {
  // Three ways to have nothing below: an empty list, a read that fails, and no children given at
  // all.
  auto d = simDesktop(workbenchScene(json::array({
      rawWindow({{"name", "empty"}, {"children", json::array()}}),
      rawWindow({{"name", "failing"}, {"children", {{"error", -25204}}}}),
      rawWindow({{"name", "leaf"}}),
  })));
  for (const char* path : {"win1", "win2", "win3"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(visits(*d, elementAt(*d, path), 0, 40).empty());
  }
}

TEST(Walk, FirstMatchIsFirstInTreeOrderNotShallowest) {
  auto d = simDesktop(rawWindowScene(json::array({
      node("G1", "AXGroup",
           json::array({node("G1a", "AXGroup", json::array({node("deep", "AXButton")}))})),
      node("shallow", "AXButton"),
  })));
  std::optional<std::string> first;
  walk(*d, elementAt(*d, "win1"), 0, 40, [&](const Visit& v) {
    // Pre-order finishes the branch of G1 first, so the button three levels down comes before the
    // one right under the window; a breadth-first walk would give "shallow".
    if (!first && v.role == "AXButton") first = str(*d, v.el, "AXTitle");
  });
  EXPECT_EQ(first, "deep");
}

TEST(Walk, VanishedElementIsVisitedWithoutRoleAndEndsItsBranch) {
  json gone = node("gone", "AXGroup", json::array({node("under", "AXButton")}));
  gone["vanishAfterReads"] = 0;
  json late = node("late", "AXGroup", json::array({node("lateUnder", "AXButton")}));
  late["vanishAfterReads"] = 1;  // its role reads, then it is gone
  auto d = simDesktop(rawWindowScene(
      json::array({node("before", "AXButton"), gone, late, node("after", "AXButton")})));
  std::vector<std::string> roles;
  walk(*d, elementAt(*d, "win1"), 0, 40, [&](const Visit& v) { roles.push_back(v.role); });
  // The vanished element keeps its place between its neighbours, unlike an unreadable role, which
  // is put off to the end. Neither "under" nor "lateUnder" appears.
  EXPECT_EQ(roles, (std::vector<std::string>{"AXButton", "", "AXGroup", "AXButton"}));
}

// The attributes read with the role are exactly what single reads give.
TEST(Walk, PrefetchedAttributesEqualSingleReads) {
  auto d = simDesktop(sim::defaultScene());
  Element win = elementAt(*d, "win1");
  static constexpr std::string_view names[] = {"AXPosition", "AXSize",    "AXValue",
                                               "AXTitle",    "AXSubrole", "AXChildren"};
  // The walk goes through the counter while the comparing reads below go straight to the
  // simulator, so they do not add to the calls checked at the end.
  CountingDesktop counted(*d);
  int visited = 0;
  walk(counted, win, 0, 40, names, [&](const Visit& v) {
    ++visited;
    EXPECT_EQ(v.role, role(*d, v.el));
    // Asserted because the loop indexes attrs by the position in names; a failure leaves only this
    // callback, not the test.
    ASSERT_EQ(v.attrs.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
      SCOPED_TRACE(std::string(names[i]) + " of " + pathOf(*d, v.el));
      AxRead single = d->copyAttribute(v.el, names[i]);
      EXPECT_EQ(v.attrs[i].err, single.err);
      EXPECT_EQ(sim::encodeValue(v.attrs[i].value), sim::encodeValue(single.value));
    }
  });
  EXPECT_GT(visited, 100) << "the default reception window is a real tree";
  // One read of the root's children, then one batched read per element, the
  // menu bar (read, never visited) included.
  EXPECT_EQ(counted.calls, 1 + visited + 1);
}

TEST(Walk, DefaultReceptionWindowNeverVisitsItsMenuBar) {
  auto d = simDesktop(sim::defaultScene());
  std::vector<std::string> paths;
  walk(*d, elementAt(*d, "win1"), 0, 40,
       [&](const Visit& v) { paths.push_back(pathOf(*d, v.el)); });
  // Without this an empty walk would pass, as the loop below would have nothing to check.
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) EXPECT_EQ(path.find("menubar"), std::string::npos) << path;
}

}  // namespace
}  // namespace dunlin::testing
