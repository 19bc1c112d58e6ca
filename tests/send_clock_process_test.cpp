// One-shot "send" processes against awkward workbenches of a dunlin-sim on
// its virtual clock: what the command answers, and what the buyers received
// by a minute after it (the simulator's delivery count), through the socket
// as a bot's own tests would run it.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "remote_sim_process.h"
#include "remote_test_util.h"
#include "support/process.h"
#include "support/serial.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::string simBin = DUNLIN_SIM_BIN;
const std::string dunlinBin = DUNLIN_BIN;

// A workbench with one reception window on 甲 (conversation c0), its window
// and the scene's root patched.
json workbench(const json& window, const json& root = json::object()) {
  json w = {{"kind", "reception"},
            {"accounts", {"店:客服"}},
            {"main", true},
            {"focused", true},
            {"conversations",
             {{{"nick", "甲"}, {"messages", {{{"from", "buyer"}, {"text", "在吗？"}}}}},
              {{"nick", "乙"}}}}};
  w.merge_patch(window);
  json scene = {{"apps", {{{"pid", 4242}, {"active", true}, {"windows", {w}}}}}};
  scene.merge_patch(root);
  return scene;
}

struct SendRun {
  json outcome;
  json count;  // deliveries per conversation id
};

SendRun sendAt(const json& scene, const json& params) {
  TempDir dir;
  const std::string socket = dir.file("desktop.sock"), file = dir.file("scene.json");
  std::ofstream(file) << scene.dump();
  SimProcess sim(simBin, {"--clock", "virtual", "--scene", file, "--socket", socket},
                 dir.file("sim.err"));
  EXPECT_EQ(sim.waitReady(), socket) << sim.errors();
  auto ctl = [&](const json& request) {
    ProcessResult r = runProcess({simBin, "ctl", "--socket", socket, request.dump()});
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out, nullptr, false);
  };
  ProcessResult r =
      runProcess({dunlinBin, "send"}, params.dump() + "\n", {{"DUNLIN_DESKTOP", socket}});
  EXPECT_EQ(r.status, 0) << r.err;
  SendRun run{json::parse(r.out, nullptr, false), nullptr};
  ctl({{"op", "advance"}, {"seconds", 60}});
  run.count = ctl({{"op", "deliveries"}})["count"];
  return run;
}

TEST(SendOnVirtualClock, AwkwardWorkbenchesThroughTheSocket) {
  SerialSection serial;
  const json hi = {{"nick", "甲"}, {"text", "马上发货"}};
  const json once = {{"c0", 1}};
  const json arrives = {
      {"timeline", {{{"at", 2.5}, {"arrive", "甲"}, {"message", {{"text", "发了吗？"}}}}}}};
  struct Row {
    const char* name;
    json scene;
    json outcome;
    json count;
  };
  const Row rows[] = {
      {"a lagging workbench and a lost Return",
       [] {
         json s = workbench({{"knobs", {{"loseReturns", 1}}}});
         s["apps"][0]["lag"] = 0.5;
         return s;
       }(),
       {{"ok", true}, {"step", "sent"}, {"tries", 2}},
       once},
      {"the box kept 9 s until the server confirms",
       workbench({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"confirm", 9.0}}}}),
       {{"ok", true}, {"step", "sent"}, {"tries", 1}},
       once},
      {"the box kept 5.2 s, a buyer writes meanwhile",
       workbench({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"confirm", 5.2}}}},
                 arrives),
       {{"ok", true}, {"step", "sent"}, {"tries", 1}},
       once},
      {"the box emptied, the server refuses the reply",
       workbench({{"knobs", {{"sendModel", "clearFirst"}, {"deliveryFails", true}}}}),
       {{"ok", false}, {"step", "send-unconfirmed"}, {"tries", 1}, {"reason", "marked-failed"}},
       json::object()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SendRun run = sendAt(row.scene, hi);
    EXPECT_EQ(run.outcome, row.outcome);
    EXPECT_EQ(run.count, row.count);
  }
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
