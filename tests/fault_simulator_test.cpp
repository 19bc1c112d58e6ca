// A serve session whose desktop fails under it: the simulator killed while a
// command is in flight, and elements that vanish while a window is walked.
// Every request still gets exactly one outcome, and the worker goes on.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/desktop.h"
#include "support/sim_session.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const char* const firstNick = "tb_小雨点";

// The worker at `sim` answers a status, with the workbench running or not.
void expectStatus(Child& serve, bool running, int id) {
  std::optional<json> status = ask(serve, {{"cmd", "status"}, {"id", id}});
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["id"], id);
  EXPECT_EQ((*status)["ok"], true) << status->dump();
  EXPECT_EQ((*status)["running"], running) << status->dump();
}

TEST(FaultSimulatorKilled, TheCommandInFlightEndsWithAnOutcomeAndTheWorkerGoesOn) {
  struct Row {
    const char* name;
    json scene;
    json request;
    double killAfter;  // seconds after the request was sent
    std::function<void(const json&)> check;
  };
  const std::vector<Row> rows = {
      {"during a capture that has not answered yet",
       defaultSceneWith("/capture/stallSeconds", 30),
       {{"cmd", "snapshot"},
        {"id", 1},
        {"params", {{"ocr", {"list"}}, {"crops", {{0, 0, 50, 50}}}}}},
       1.0,
       [](const json& out) {
         // The window was read before the kill; the capture fails, not the command.
         EXPECT_EQ(out["ok"], true);
         EXPECT_TRUE(out.contains("ocrError"));
         EXPECT_TRUE(out.contains("ocrMs"));
         for (const char* absent : {"blocks", "crops", "list"}) EXPECT_FALSE(out.contains(absent));
         EXPECT_EQ(out["convs"].size(), 12u);
       }},
      {"during the pause of a send before its Return",
       sim::defaultScene(),
       {{"cmd", "send"},
        {"id", 1},
        {"params", {{"nick", firstNick}, {"text", "在的亲"}, {"pauseMs", 2500}}}},
       1.0,
       [](const json& out) {
         EXPECT_EQ(out["ok"], false);
         EXPECT_NE(out.value("step", ""), "");
       }},
      {"while a send waits for its Return to be taken",
       defaultSceneWith("/apps/0/windows/0/knobs/loseReturns", 2),
       {{"cmd", "send"},
        {"id", 1},
        {"params", {{"nick", firstNick}, {"text", "在的亲"}, {"pauseMs", 0}}}},
       1.5,
       [](const json& out) {
         // An input box that can no longer be read must not pass for a sent reply.
         EXPECT_EQ(out["ok"], false);
         EXPECT_NE(out.value("step", ""), "sent");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SimSession sim(row.scene);
    std::unique_ptr<Child> serve = serveAt(sim);
    expectStatus(*serve, true, 0);

    serve->send(row.request.dump());
    ASSERT_FALSE(serve->readLine(row.killAfter)) << "the command ended before the simulator did";
    sim.kill();
    std::optional<std::string> line = serve->readLine(60);
    ASSERT_TRUE(line) << "no outcome after the simulator was killed";
    json out = json::parse(*line, nullptr, false);
    ASSERT_TRUE(out.is_object()) << *line;
    EXPECT_EQ(out["id"], 1) << *line;
    row.check(out);

    expectStatus(*serve, false, 2);
    sim.restart();
    expectStatus(*serve, true, 3);
    std::optional<json> snap = ask(*serve, {{"cmd", "snapshot"}, {"id", 4}});
    ASSERT_TRUE(snap);
    EXPECT_EQ((*snap)["header"], firstNick) << snap->dump();
    EXPECT_EQ(serve->finish(), 0);
  }
}

TEST(FaultVanishingElement, AWindowWalkedWhileItsPartsVanishStillGivesOneOutcome) {
  struct Row {
    const char* name;
    std::string path;  // the element that vanishes
    int afterReads;    // reads it survives
    json request;
    std::function<void(const json&)> check;
  };
  const std::vector<Row> rows = {
      {"a conversation entry, after its role is read",
       "win1/conv/c2",
       1,
       {{"cmd", "snapshot"}},
       [](const json& out) {
         EXPECT_EQ(out["ok"], true);
         std::vector<std::string> nicks;
         for (const json& c : out["convs"]) nicks.push_back(c["nick"]);
         EXPECT_EQ(std::count(nicks.begin(), nicks.end(), "Lucas Chen"), 0) << out["convs"];
         EXPECT_EQ(nicks.size(), 11u) << out["convs"];
         EXPECT_EQ(out["header"], firstNick);
       }},
      {"the input box, as a send reads it",
       "win1/input",
       2,
       {{"cmd", "send"}, {"params", {{"nick", firstNick}, {"text", "在的亲"}, {"pauseMs", 0}}}},
       [](const json& out) {
         EXPECT_EQ(out["ok"], false);
         EXPECT_NE(out.value("step", ""), "sent");
       }},
      {"the reception window, once its frame has been read",
       "win1",
       4,
       {{"cmd", "snapshot"}, {"params", {{"ocr", {"msgs"}}}}},
       [](const json& out) {
         // Nothing below it can be read: the window with its frame and account, no regions,
         // so no capture either.
         EXPECT_EQ(out["ok"], true);
         EXPECT_EQ(out["win"], json({160, 80, 1200, 880}));
         EXPECT_EQ(out["account"], "小鹿旗舰店:客服01");
         EXPECT_EQ(out["convs"], json::array());
         EXPECT_EQ(out["input"], json({{"found", false}}));
         for (const char* absent : {"msgBox", "listBox", "ocrMs", "msgs"})
           EXPECT_FALSE(out.contains(absent)) << absent;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SimSession sim(defaultSceneWith(
        "/faults", {{"vanish", {{{"path", row.path}, {"afterReads", row.afterReads}}}}}));
    std::unique_ptr<Child> serve = serveAt(sim);
    json request = row.request;
    request["id"] = "v";
    std::optional<json> out = ask(*serve, request);
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)["id"], "v");
    row.check(*out);
    EXPECT_EQ(sim.control({{"op", "state"}})["vanished"], json::array({row.path}))
        << "the element did vanish during the command";
    expectStatus(*serve, true, 9);
    EXPECT_EQ(sim.events("sent").size(), 0u);
    EXPECT_EQ(serve->finish(), 0);
  }
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
