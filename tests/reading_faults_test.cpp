// Reading faults against the commands that read and act: every outcome is
// complete, flagged as partial, or a clear failure; none passes a partial
// reading off as whole, and no command acts on one.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "support/command_scenario.h"
#include "support/reading_scene.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

constexpr int kDefaultEntries = 12;
const std::string kOpenNick = "tb_小雨点";

struct Fault {
  std::string name;
  json window, root;
  int extra = 0;
  bool virtualList = false;  // the tree holds only the entries near the view
};

std::vector<Fault> faults() {
  std::vector<Fault> out;
  // Rows re-created while a walk goes: arrivals re-sort the list every few
  // calls' worth of time.
  json arrivals = json::array();
  for (int i = 0; i < 12; ++i)
    arrivals.push_back({{"at", 0.004 * (i + 1)},
                        {"arrive", i % 2 ? "Amy Liu" : "快乐的橙子"},
                        {"message", {{"from", "buyer"}, {"text", "在吗"}}}});
  out.push_back({"stale rows mid-walk",
                 {{"reading", {{"stale", {"list", "messages"}}}}},
                 {{"ax", {{"latencyMs", 0.2}}}, {"timeline", arrivals}}});
  for (int seed = 1; seed <= 24; ++seed)
    out.push_back({"cannot complete 3%, seed " + std::to_string(seed),
                   {},
                   {{"ax", {{"cannotComplete", 0.03}, {"seed", seed}}}}});
  out.push_back({"cannot complete 30%", {}, {{"ax", {{"cannotComplete", 0.3}, {"seed", 3}}}}});
  out.push_back(
      {"one call past the time-out",
       {},
       {{"ax",
         {{"slow", {{{"path", "win1/list/rows"}, {"attribute", "AXChildren"}, {"ms", 9000}}}}}}}});
  out.push_back(
      {"virtualised list", {{"reading", {{"virtualList", {{"margin", 2}}}}}}, {}, 30, true});
  return out;
}

// The steps that say plainly why a command stopped on an unreadable window.
const std::set<std::string> kClearSteps = {"read-incomplete", "too-long"};

const Fault& faultNamed(const std::string& name) {
  static const std::vector<Fault> all = faults();
  for (const Fault& f : all)
    if (f.name == name) return f;
  throw std::logic_error("no fault named " + name);
}

std::string stepOf(const json& out) { return out.value("step", ""); }

TEST(ReadingFaults, CompleteFlaggedOrAClearFailure) {
  for (const Fault& f : faults()) {
    SCOPED_TRACE(f.name);
    const int entries = kDefaultEntries + f.extra;
    {
      SCOPED_TRACE("snapshot");
      Scenario s(readingScene(f.window, f.root, f.extra));
      const json out = s.run("snapshot");
      ASSERT_TRUE(out.value("ok", false)) << out.dump();
      if (out.contains("partial")) {
        EXPECT_FALSE(out["partial"].empty());
        EXPECT_FALSE(out["partialWhy"].empty());
      } else {
        // Unflagged: whole, as the workbench holds it.
        EXPECT_EQ(out["header"], kOpenNick) << out.dump();
        if (!f.virtualList && !f.root.contains("timeline")) {
          // Every entry, in the list's own order: one read again late stands
          // where the list holds it.
          const json state = s.sim().control({{"op", "state"}})["state"];
          std::vector<std::string> held, read;
          for (const json& c : state["apps"][0]["windows"][0]["conversations"])
            held.push_back(c["nick"]);
          for (const json& c : out["convs"]) read.push_back(c["nick"]);
          EXPECT_EQ(read, held);
        }
        if (!f.virtualList) {
          EXPECT_EQ(out["convs"].size(), static_cast<std::size_t>(entries));
        }
        EXPECT_TRUE(out["input"].value("found", false));
      }
      if (out.contains("header")) {
        EXPECT_NE(out["header"], "") << out.dump();
      }
    }
    {
      SCOPED_TRACE("send");
      Scenario s(readingScene(f.window, f.root, f.extra));
      const json out = s.run("send", {{"nick", kOpenNick}, {"text", "亲，在的"}});
      const json delivered = s.sim().control({{"op", "deliveries"}})["deliveries"];
      if (out.value("ok", false)) {
        EXPECT_EQ(stepOf(out), "sent");
        ASSERT_EQ(delivered.size(), 1u) << out.dump();
        EXPECT_EQ(delivered[0]["nick"], kOpenNick);
      } else {
        // Nothing sent, and no step that blames a conversation the reading
        // could not see.
        EXPECT_TRUE(delivered.empty());
        EXPECT_NE(stepOf(out), "wrong-conversation") << out.dump();
        EXPECT_NE(out.value("header", std::string("-")), "") << out.dump();
        if (stepOf(out) == "read-incomplete") {
          EXPECT_TRUE(s.keys().empty());
        }
      }
    }
    {
      SCOPED_TRACE("open");
      const std::string target = f.extra ? "buyer" + std::to_string(f.extra - 1) : "Amy Liu";
      Scenario s(readingScene(f.window, f.root, f.extra));
      const json out = s.run("open", {{"nick", target}});
      if (out.value("ok", false)) {
        EXPECT_EQ(stepOf(out), "opened") << out.dump();
        const json state = s.sim().control({{"op", "state"}})["state"];
        const json& w = state["apps"][0]["windows"][0];
        EXPECT_EQ(w["conversations"][w["selected"].get<int>()]["nick"], target);
      } else {
        EXPECT_TRUE(kClearSteps.count(stepOf(out))) << out.dump();
      }
    }
  }
}

// The cases whose outcome is known, not only honest.
TEST(ReadingFaults, ReadingAgainMendsPassingFaults) {
  {
    SCOPED_TRACE("a list read once past the time-out reads flagged, and nothing acts on it");
    const Fault& f = faultNamed("one call past the time-out");
    Scenario s(readingScene(f.window, f.root, 0));
    const json out = s.run("snapshot");
    EXPECT_EQ(out["partial"], json({"convs"})) << out.dump();
    EXPECT_EQ(out["partialWhy"], json({"cannot-complete", "time-out"}));
    Scenario a(readingScene(f.window, f.root, 0));
    const json opened = a.run("open", {{"nick", "Amy Liu"}});
    EXPECT_EQ(stepOf(opened), "read-incomplete") << opened.dump();
    EXPECT_EQ(opened["partial"], json({"convs"}));
    EXPECT_TRUE(a.keys().empty());
  }
  {
    SCOPED_TRACE("a window too big to read in time is flagged, within the bound");
    Scenario s(readingScene({}, {{"ax", {{"latencyMs", 10}}}}, 300));
    const double t0 = s.now();
    const json out = s.run("snapshot");
    EXPECT_TRUE(out.value("ok", false));
    EXPECT_EQ(out["partialWhy"], json({"too-long"})) << out.dump().substr(0, 300);
    EXPECT_LT(s.now() - t0, 12.0);
  }
  {
    SCOPED_TRACE("a virtualised list: open reaches an entry the tree did not show");
    const Fault f = faults().back();
    Scenario s(readingScene(f.window, f.root, f.extra));
    const json before = s.run("snapshot");
    EXPECT_LT(before["convs"].size(), 20u);
    EXPECT_FALSE(before.contains("partial"));
    const json out = s.run("open", {{"nick", "buyer29"}});
    EXPECT_EQ(stepOf(out), "opened") << out.dump();
    const json missing = s.run("open", {{"nick", "nobody"}});
    EXPECT_EQ(stepOf(missing), "not-in-list") << missing.dump();
    EXPECT_GT(missing["keys"].get<int>(), 0);
  }
}

}  // namespace
}  // namespace dunlin::testing
