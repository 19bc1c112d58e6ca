// The tree read in runs through the simulator socket against the same read
// element by element, on every reading setting of the simulator: a
// virtual-clock workbench served on a socket, twice from the same scene, so
// that each command gives the same outcome, the workbench sees the same
// events at the same times and its clock ends at the same point (every
// element's latency, slowness, time-out and "cannot complete" chance fell
// alike), with far fewer round trips.
#include <gtest/gtest.h>

#include <unistd.h>

#include "backends/remote.h"
#include "commands/context.h"
#include "commands/state.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/walk.h"
#include "host/dispatch.h"
#include "remote_test_util.h"
#include "seam/platform_wrapper.h"
#include "sim/desktop.h"
#include "support/reading_scene.h"
#include "support/round_trips.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

// One command on a fresh workbench served on a socket.
struct Played {
  json outcome;
  json events;
  double clock = 0;
  long trips = 0;
};

Played play(const json& scene, const char* word, const json& params, bool runs) {
  TempDir dir;
  auto desk = sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
  Serving serving(*desk, dir.file("desktop.sock"), [&](const json& r) { return desk->control(r); });
  std::unique_ptr<Platform> remote = connectRemoteDesktop(dir.file("desktop.sock"));
  if (!remote) {
    ADD_FAILURE() << "no socket";
    return {};
  }
  RoundTrips trips(*remote, runs);
  State state = initialState(word);
  state.captureLockPath = dir.file("capture.lock");
  Context ctx{trips, state, {}};
  Played out;
  out.outcome = handle(ctx, word, params);
  out.events = desk->control({{"op", "events"}});
  out.clock = desk->now();
  out.trips = trips.reads;
  return out;
}

TEST(RemoteSubtree, RunsThroughTheSocketPlayOutAsReadsElementByElement) {
  const json arrive = {
      {"timeline",
       {{{"at", 0.2}, {"arrive", "Amy Liu"}, {"message", {{"from", "buyer"}, {"text", "在吗"}}}},
        {{"at", 0.9},
         {"arrive", "tb_小雨点"},
         {"message", {{"from", "buyer"}, {"text", "还在吗"}}}}}}};
  struct Row {
    const char* name;
    json window;  // merged into the reception window
    json root;    // merged into the scene
    int extra;    // conversations added to the list
  };
  const std::vector<Row> rows = {
      {"plain", {}, {}, 0},
      {"stale rows while the list re-sorts, mid-walk",
       {{"reading", {{"stale", {"list", "messages"}}}}},
       {{"ax", {{"latencyMs", 2}}}, {"timeline", arrive["timeline"]}},
       0},
      {"virtualised list", {{"reading", {{"virtualList", {{"margin", 2}}}}}}, {}, 30},
      {"latency on every call", {}, {{"ax", {{"latencyMs", 4}}}}, 0},
      {"cannot complete now and then", {}, {{"ax", {{"cannotComplete", 0.02}, {"seed", 7}}}}, 0},
      {"cannot complete often", {}, {{"ax", {{"cannotComplete", 0.2}, {"seed", 3}}}}, 0},
      // With these seeds the window is found and reads fail all through its walk.
      {"cannot complete mid-walk", {}, {{"ax", {{"cannotComplete", 0.01}, {"seed", 1}}}}, 0},
      {"cannot complete mid-walk, more", {}, {{"ax", {{"cannotComplete", 0.03}, {"seed", 2}}}}, 0},
      {"the list's children beyond the time-out",
       {},
       {{"ax",
         {{"slow", {{{"path", "win1/list/rows"}, {"attribute", "AXChildren"}, {"ms", 9000}}}}}}},
       0},
      {"every entry slow, some beyond a short time-out",
       {},
       {{"ax",
         {{"timeoutMs", 40},
          {"slow",
           {{{"path", "win1/conv/*"}, {"ms", 30}},
            {{"path", "win1/conv/2"}, {"attribute", "AXTitle"}, {"ms", 20}}}}}}},
       0},
      {"web-style message area", {{"reading", {{"web", {{"elements", 2000}}}}}}, {}, 0},
      {"web-style side panel, slow and failing now and then",
       {{"reading", {{"web", {{"in", "side"}, {"elements", 1500}, {"depth", 60}}}}}},
       {{"ax", {{"latencyMs", 1}, {"cannotComplete", 0.01}, {"seed", 11}}}},
       0},
      {"texts in the title", {{"reading", {{"textIn", "title"}}}}, {}, 0},
      {"zero and missing frames",
       {{"reading", {{"frames", {{"zero", {"AXImage"}}, {"missing", {"AXButton"}}}}}}},
       {},
       0},
      {"menu bar owned by the application", {{"reading", {{"menuBar", "app"}}}}, {}, 0},
      {"a cycle in the tree", {{"reading", {{"cycle", true}}}}, {}, 0},
      {"everything at once",
       {{"reading",
         {{"stale", {"list", "messages"}},
          {"virtualList", {{"margin", 2}}},
          {"web", {{"elements", 1000}}},
          {"menuBar", "app"},
          {"cycle", true}}}},
       {{"ax", {{"latencyMs", 1}, {"cannotComplete", 0.01}}}, {"timeline", arrive["timeline"]}},
       30},
  };
  struct Command {
    const char* word;
    json params;
  };
  const Command commands[] = {
      {"status", json::object()},
      {"snapshot", json::object()},
      {"send", {{"nick", "tb_小雨点"}, {"text", "亲，在的"}}},
      {"open", {{"nick", "Amy Liu"}}},
  };
  for (const Row& row : rows) {
    const json scene = readingScene(row.window, row.root, row.extra);
    for (const Command& c : commands) {
      SCOPED_TRACE(std::string(row.name) + " / " + c.word);
      const Played each = play(scene, c.word, c.params, false);
      const Played runs = play(scene, c.word, c.params, true);
      // The time bounds of open and of a walk are on this process's clock,
      // not the simulator's: a slowed build may reach them element by
      // element and not in runs.
      auto bounded = [](const json& out) {
        return out.value("step", "") == "too-long" ||
               out.value("partialWhy", json::array()).dump().find("too-long") != std::string::npos;
      };
      if (bounded(each.outcome) || bounded(runs.outcome)) continue;
      EXPECT_EQ(runs.outcome.dump(), each.outcome.dump());
      EXPECT_EQ(runs.events, each.events);
      EXPECT_EQ(runs.clock, each.clock);
      EXPECT_LE(runs.trips, each.trips);
      // One inspection that read thousands of elements takes a small part of
      // the trips in runs (an element asked again costs one trip of its own).
      if (std::string_view(c.word) == "snapshot" && each.trips > 1000) {
        EXPECT_LT(runs.trips * 5, each.trips) << runs.trips << " against " << each.trips;
      }
    }
  }
}

// A run that fails half-way through the socket (the simulator is gone) reads
// the rest as no desktop does: the walk ends, every element failed.
TEST(RemoteSubtree, ARunWithTheSimulatorGoneReadsTheRestAsFailed) {
  TempDir dir;
  auto desk = sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  auto serving = std::make_unique<Serving>(*desk, dir.file("desktop.sock"));
  std::unique_ptr<Platform> remote = connectRemoteDesktop(dir.file("desktop.sock"));
  ASSERT_TRUE(remote);
  std::optional<App> app = appElement(*remote);
  ASSERT_TRUE(app);
  const WindowEntry win = windows(*remote, app->el).all.front();
  std::vector<Element> children = elementsOf(remote->copyAttribute(win.el, "AXChildren"));
  ASSERT_FALSE(children.empty());
  serving->stop();
  SubtreeQuery query;
  query.names = {"AXTitle"};
  query.max = 40;
  SubtreeCursor cursor(win.el, 0, children);
  std::vector<SubtreeNode> run = remote->copySubtree(cursor, query);
  EXPECT_EQ(run.size(), children.size());
  for (const SubtreeNode& n : run)
    for (const AxRead& r : n.reads) EXPECT_NE(r.err, axerr::success);
  EXPECT_TRUE(remote->copySubtree(cursor, query).empty());
}

}  // namespace
}  // namespace dunlin::testing
