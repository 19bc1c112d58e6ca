// Runs of a tree read: however a backend cuts the read into runs, the walk
// makes the same calls in the same order as element by element and visits
// the same elements; a pause ends a run where the visitor asks more.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "backends/no_desktop.h"
#include "desktop/element.h"
#include "desktop/walk.h"
#include "seam/platform_wrapper.h"

namespace dunlin::testing {
namespace {

struct OwnsNoDesktop {
  std::unique_ptr<Platform> none = makeNoDesktop();
};

// A tree of named elements held by the test (a child may be listed twice or
// lead back up), logging every accessibility call. With `runLimit` it reads
// runs of at most that many elements, as a backend with small round trips.
class TreeDesktop : private OwnsNoDesktop, public PlatformWrapper {
 public:
  struct El {
    std::string name, role;
    std::vector<std::uint64_t> children;
    bool gone = false;
    // The first `busy` reads of `busyName` (its action names: "actions")
    // cannot complete.
    std::string busyName;
    int busy = 0;
  };

  TreeDesktop() : PlatformWrapper(*none) {}

  std::uint64_t add(std::string name, std::string role, std::vector<std::uint64_t> children = {},
                    bool gone = false) {
    std::uint64_t token = els_.size() + 1;
    els_[token] = {std::move(name), std::move(role), std::move(children), gone, "", 0};
    return token;
  }
  void setChildren(std::uint64_t token, std::vector<std::uint64_t> children) {
    els_[token].children = std::move(children);
  }
  void setBusy(std::uint64_t token, std::string name, int times) {
    els_[token].busyName = std::move(name);
    els_[token].busy = times;
  }

  std::optional<std::size_t> runLimit;
  std::vector<std::string> log;
  std::vector<std::size_t> runs;  // elements per run

  AxRead copyAttribute(const Element& el, std::string_view name) override {
    log.push_back("read " + nameOf(el) + ": " + std::string(name));
    return one(el, name);
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    std::string line = "read " + nameOf(el) + ":";
    std::vector<AxRead> out;
    for (auto n : names) {
      line += " " + std::string(n);
      out.push_back(one(el, n));
    }
    log.push_back(line);
    return out;
  }
  AxActions copyActionNames(const Element& el) override {
    log.push_back("actions " + nameOf(el));
    if (busyNow(el, "actions")) return {axerr::cannotComplete, {}};
    return {axerr::success, {"AXPress", nameOf(el)}};
  }
  std::vector<SubtreeNode> copySubtree(SubtreeCursor& cursor, const SubtreeQuery& query) override {
    SubtreeQuery run = query;
    if (runLimit) run.maxElements = *runLimit;
    std::vector<SubtreeNode> nodes = copySubtreeByElement(*this, cursor, run);
    runs.push_back(nodes.size());
    return nodes;
  }

 private:
  std::string nameOf(const Element& el) {
    auto it = els_.find(el.token());
    return it == els_.end() ? "?" : it->second.name;
  }
  bool busyNow(const Element& el, std::string_view name) {
    auto it = els_.find(el.token());
    if (it == els_.end() || it->second.busyName != name || it->second.busy == 0) return false;
    --it->second.busy;
    return true;
  }
  AxRead one(const Element& el, std::string_view name) {
    auto it = els_.find(el.token());
    if (it == els_.end() || it->second.gone) return {axerr::invalidElement, {}};
    if (busyNow(el, name)) return {axerr::cannotComplete, {}};
    const El& e = it->second;
    if (name == "AXRole") return {axerr::success, AxValue{e.role}};
    if (name == "AXTitle") {
      if (e.name.starts_with("untitled")) return {axerr::noValue, {}};
      return {axerr::success, AxValue{e.name}};
    }
    if (name == "AXChildren") {
      AxList list;
      for (std::uint64_t c : e.children) list.push_back(Element(c));
      return {axerr::success, AxValue{std::move(list)}};
    }
    return {axerr::attributeUnsupported, {}};
  }

  std::map<std::uint64_t, El> els_;
};

TEST(SubtreeRuns, EveryCutOfTheReadMakesTheCallsOfAnElementByElementWalk) {
  // win -> A (titled group) -> A1, untitled (group) -> A2a -> deep (below the limit)
  //     -> M (menu bar) -> M1
  //     -> E (titled group) -> E1 -> win and E again (a cycle)
  //     -> A1 listed a second time, then X, which is gone
  struct Tree {
    TreeDesktop d;
    std::uint64_t win;
  };
  auto build = [](Tree& t) {
    TreeDesktop& d = t.d;
    std::uint64_t deep = d.add("deep", "AXButton");
    std::uint64_t a2a = d.add("A2a", "AXStaticText", {deep});
    std::uint64_t a2 = d.add("untitled", "AXGroup", {a2a});
    std::uint64_t a1 = d.add("A1", "AXButton");
    std::uint64_t a = d.add("A", "AXGroup", {a1, a2});
    std::uint64_t m = d.add("M", "AXMenuBar", {d.add("M1", "AXButton")});
    std::uint64_t e1 = d.add("E1", "AXStaticText");
    std::uint64_t e = d.add("E", "AXGroup", {e1});
    std::uint64_t x = d.add("X", "AXButton", {}, true);
    t.win = d.add("win", "AXWindow", {a, m, e, a1, x});
    d.setChildren(e1, {t.win, e});
  };
  const std::vector<std::string> wantLog = {
      "read win: AXChildren",
      "read A: AXRole AXChildren AXTitle",
      "actions A",
      "read A1: AXRole AXChildren AXTitle",
      "read untitled: AXRole AXChildren AXTitle",
      "read A2a: AXRole AXTitle",  // on the deepest level visited: no children read
      "read M: AXRole AXChildren AXTitle",
      "read E: AXRole AXChildren AXTitle",
      "actions E",
      "read E1: AXRole AXChildren AXTitle",
      "read X: AXRole AXChildren AXTitle",
  };
  const std::vector<std::string> wantVisits = {
      "A:AXGroup", "A1:AXButton",     ":AXGroup", "A2a:AXStaticText",
      "E:AXGroup", "E1:AXStaticText", ":"};
  const SubtreePause entries[] = {{"AXGroup", "AXTitle"}};
  static constexpr std::string_view title[] = {"AXTitle"};

  for (std::optional<std::size_t> limit :
       {std::optional<std::size_t>(), std::optional<std::size_t>(1), std::optional<std::size_t>(2),
        std::optional<std::size_t>(3), std::optional<std::size_t>(100)}) {
    SCOPED_TRACE(limit ? "runs of at most " + std::to_string(*limit) : "unbounded runs");
    Tree t;
    build(t);
    t.d.runLimit = limit;
    std::vector<std::string> visits;
    walk(
        t.d, Element(t.win), 0, 2, title,
        [&](const Visit& v) {
          visits.push_back(textOf(v.attrs[0]) + ":" + v.role);
          if (v.role == "AXGroup" && !textOf(v.attrs[0]).empty()) actions(t.d, v.el);
        },
        entries);
    EXPECT_EQ(t.d.log, wantLog);
    EXPECT_EQ(visits, wantVisits);
    ASSERT_FALSE(t.d.runs.empty());
    EXPECT_EQ(t.d.runs.back(), 0u) << "the read ends on an empty run";
    for (std::size_t n : t.d.runs) EXPECT_LE(n, limit.value_or(100));
    if (!limit) {
      // Each titled group ends its run; the untitled one does not.
      EXPECT_EQ(t.d.runs, (std::vector<std::size_t>{1, 5, 2, 0}));
    }
  }
}

// Action names asked within the run make the calls, in the order, of a walk
// that pauses after each titled group for its visitor to ask them; the
// visits carry the same names, and the runs end only where the walk will
// ask an element again.
TEST(SubtreeRuns, ActionNamesInTheRunMakeTheCallsOfAVisitorAskingThem) {
  // win -> A (titled) -> A1, B (titled) -> B1; C (titled, a leaf); untitled (group)
  struct Tree {
    TreeDesktop d;
    std::uint64_t win, a, b, c;
  };
  auto build = [](Tree& t) {
    TreeDesktop& d = t.d;
    t.a = d.add("A", "AXGroup", {d.add("A1", "AXButton")});
    t.b = d.add("B", "AXGroup", {d.add("B1", "AXStaticText")});
    t.c = d.add("C", "AXGroup");
    t.win = d.add("win", "AXWindow", {t.a, t.b, t.c, d.add("untitled", "AXGroup")});
  };
  struct Row {
    const char* name;
    std::function<void(Tree&)> setUp;
    std::vector<std::size_t> unboundedRuns;
  };
  const Row rows[] = {
      {"every read answered", [](Tree&) {}, {6, 0}},
      {"action names that cannot complete at first",
       [](Tree& t) { t.d.setBusy(t.b, "actions", 2); },
       {6, 0}},
      {"action names that never complete", [](Tree& t) { t.d.setBusy(t.b, "actions", 9); }, {6, 0}},
      // B is read again after the rest and its names asked then; its children
      // are walked in runs of their own.
      {"children read again", [](Tree& t) { t.d.setBusy(t.b, "AXChildren", 1); }, {3, 2, 0, 1, 0}},
      {"a title read again", [](Tree& t) { t.d.setBusy(t.c, "AXTitle", 1); }, {6, 0}},
  };
  const SubtreePause entries[] = {{"AXGroup", "AXTitle"}};
  const SubtreeActions rule{"AXGroup", "AXTitle", "AXPosition",  "AXSize", 0, 0,
                            0,         0,         readAgainTimes};
  static constexpr std::string_view title[] = {"AXTitle"};
  for (const Row& row : rows) {
    for (std::optional<std::size_t> limit :
         {std::optional<std::size_t>(), std::optional<std::size_t>(1),
          std::optional<std::size_t>(2), std::optional<std::size_t>(4)}) {
      SCOPED_TRACE(std::string(row.name) +
                   (limit ? ", runs of at most " + std::to_string(*limit) : ", unbounded runs"));
      auto read = [&](bool inRun) {
        Tree t;
        build(t);
        row.setUp(t);
        t.d.runLimit = limit;
        std::vector<std::string> visits;
        walk(
            t.d, Element(t.win), 0, 2, title,
            [&](const Visit& v) {
              std::string seen = textOf(v.attrs[0]) + ":" + v.role;
              std::vector<std::string> names(title, title + 1);
              if (v.role == "AXGroup" && rule.matches(v.role, v.attrs, names)) {
                const bool given = v.actions != nullptr;
                AxActions a = given ? *v.actions : actionsAnswered(t.d, v.el);
                seen += (given ? " given " : " asked ") + std::to_string(a.err);
                for (const std::string& n : a.names) seen += " " + n;
              } else {
                EXPECT_EQ(v.actions, nullptr);
              }
              visits.push_back(seen);
            },
            inRun ? std::span<const SubtreePause>() : std::span<const SubtreePause>(entries), 0,
            inRun ? &rule : nullptr);
        return std::make_tuple(t.d.log, visits, t.d.runs);
      };
      const auto [wantLog, wantVisits, pausedRuns] = read(false);
      const auto [log, visits, runs] = read(true);
      EXPECT_EQ(log, wantLog);
      ASSERT_EQ(visits.size(), wantVisits.size());
      for (std::size_t i = 0; i < visits.size(); ++i) {
        std::string want = wantVisits[i];
        // What the walk gave in the run, the visitor asked before.
        if (auto at = visits[i].find(" given "); at != std::string::npos)
          if (auto was = want.find(" asked "); was == at) want.replace(at, 7, " given ");
        EXPECT_EQ(visits[i], want);
      }
      if (!limit) {
        EXPECT_EQ(runs, row.unboundedRuns);
      }
    }
  }
}

// Without pauses a visitor gets every element after the whole run is read:
// the one read of a backend that reads runs at once.
TEST(SubtreeRuns, WithoutPausesOneRunReadsTheWholeTree) {
  TreeDesktop d;
  std::uint64_t a = d.add("A", "AXGroup", {d.add("A1", "AXButton"), d.add("A2", "AXButton")});
  std::uint64_t win = d.add("win", "AXWindow", {a, d.add("B", "AXGroup")});
  std::vector<std::string> visits;
  walk(d, Element(win), 0, 40, [&](const Visit& v) { visits.push_back(v.role); });
  EXPECT_EQ(visits, (std::vector<std::string>{"AXGroup", "AXButton", "AXButton", "AXGroup"}));
  EXPECT_EQ(d.runs, (std::vector<std::size_t>{4, 0}));
}

// No desktop: each element left is read as failed, in one run, and nothing
// under it is followed.
TEST(SubtreeRuns, NoDesktopReadsEveryElementLeftAsFailed) {
  std::unique_ptr<Platform> none = makeNoDesktop();
  SubtreeQuery query;
  query.names = {"AXTitle"};
  query.max = 40;
  SubtreeCursor cursor(Element(1), 0, {Element(2), Element(3), Element(2)});
  std::vector<SubtreeNode> run = none->copySubtree(cursor, query);
  ASSERT_EQ(run.size(), 2u);
  for (const SubtreeNode& n : run) {
    ASSERT_EQ(n.reads.size(), 3u);
    for (const AxRead& r : n.reads) EXPECT_EQ(r.err, axerr::invalidElement);
  }
  EXPECT_TRUE(none->copySubtree(cursor, query).empty());
}

}  // namespace
}  // namespace dunlin::testing
