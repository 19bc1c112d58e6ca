// The real dunlin binary running "status" and "ask-permissions" under a real
// dunlin-sim (run-under mode), one-shot and in a serve session.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <fstream>

#include "access_support.h"
#include "remote_test_util.h"
#include "support/process.h"

namespace dunlin::testing {
namespace {

struct RunResult {
  json outcome;
  std::vector<json> events;  // what the simulator logged meanwhile
};

// Runs `shell` (a command for sh that prints one outcome line) under a fresh
// simulator of `scene`, then asks the simulator for its event log.
RunResult runUnder(const json& scene, const std::string& shell) {
  TempDir dir;
  std::string sceneFile = dir.file("scene.json");
  std::ofstream(sceneFile) << scene.dump();
  std::string script = shell + "; '" DUNLIN_SIM_BIN "' ctl '{\"op\":\"events\"}'";
  ProcessResult r =
      runProcess({DUNLIN_SIM_BIN, "--scene", sceneFile, "--", "/bin/sh", "-c", script}, "", {}, 60);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  EXPECT_EQ(out.size(), 2u) << r.out << r.err;
  if (out.size() != 2) return {};
  RunResult run{json::parse(out[0]), {}};
  json log = json::parse(out[1]);
  for (json e : log["events"]) {
    e.erase("t");  // real time differs from run to run
    run.events.push_back(std::move(e));
  }
  return run;
}

// The command one-shot and in a serve session, each under its own simulator;
// both must give the same outcome (serve adds the id).
RunResult runBoth(const json& scene, const std::string& word) {
  RunResult one = runUnder(scene, "'" DUNLIN_BIN "' " + word + " </dev/null");
  RunResult served = runUnder(
      scene, "printf '%s\\n' '{\"cmd\":\"" + word + "\",\"id\":7}' | '" DUNLIN_BIN "' serve");
  EXPECT_EQ(served.outcome["id"], 7);
  served.outcome.erase("id");
  EXPECT_EQ(served.outcome, one.outcome) << "serve and one-shot agree";
  EXPECT_EQ(served.events, one.events);
  return one;
}

TEST(AccessProcess, StatusOfTheDefaultDesktopIsOneExactLine) {
  ProcessResult r = runProcess({DUNLIN_SIM_BIN, "--", DUNLIN_BIN}, "", {}, 60);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"account\":\"小鹿旗舰店:客服01\",\"active\":true,\"axBroken\":false,\"axTrusted\":"
            "true,\"login\":false,\"ok\":true,\"pid\":4242,\"reception\":true,\"running\":true,"
            "\"screenLocked\":false,\"screenTrusted\":true,\"version\":\"9.85.01N\",\"windows\":["
            "\"小鹿旗舰店:客服01-接待中心\",\"小鹿旗舰店:客服01-千牛工作台\",\"千牛系统消息\"],"
            "\"workbench\":true}\n");
}

TEST(AccessProcess, StatusInBothModes) {
  json locked = sim::defaultScene();
  locked["session"] = {{"CGSSessionScreenIsLocked", true}};
  json untrusted = sim::defaultScene();
  untrusted["trust"] = {{"accessibility", false}};
  json notRunning = sim::defaultScene();
  notRunning["apps"].erase(0);
  json twoInstances = sim::defaultScene();
  twoInstances["apps"].push_back(
      {{"pid", 4300}, {"windows", {{{"kind", "plain"}, {"title", "乙-接待中心"}}}}});
  json login = workbenchScene({{{"kind", "plain"}, {"title", "千牛登录"}}});
  json accounts = workbenchScene({{{"kind", "workbench"}, {"title", "乙-千牛工作台"}},
                                  {{"kind", "reception"}, {"title", "甲-接待台"}}});

  struct Row {
    const char* name;
    json scene;
    json expected;  // keys that must have these values
    std::vector<std::string> absent;
  };
  const Row rows[] = {
      {"locked screen", locked, {{"ok", true}, {"screenLocked", true}, {"reception", true}}, {}},
      {"no trust",
       untrusted,
       {{"ok", true},
        {"running", true},
        {"axTrusted", false},
        {"pid", 4242},
        {"version", "9.85.01N"}},
       {"windows", "axBroken", "reception", "workbench", "login", "account"}},
      {"not running",
       notRunning,
       {{"ok", true},
        {"running", false},
        {"axTrusted", true},
        {"screenTrusted", true},
        {"screenLocked", false}},
       {"pid", "version", "active", "windows"}},
      {"two instances", twoInstances, {{"pid", 4242}, {"account", "小鹿旗舰店:客服01"}}, {}},
      {"login window",
       login,
       {{"login", true}, {"reception", false}, {"workbench", false}, {"windows", {"千牛登录"}}},
       {"account"}},
      {"account from the reception window over the workbench",
       accounts,
       {{"account", "甲"}, {"reception", true}, {"workbench", true}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunResult run = runBoth(row.scene, "status");
    for (const auto& [key, value] : row.expected.items()) EXPECT_EQ(run.outcome[key], value) << key;
    for (const std::string& key : row.absent) EXPECT_FALSE(run.outcome.contains(key)) << key;
    EXPECT_TRUE(run.events.empty()) << "status changes nothing";
  }
}

TEST(AccessProcess, AskPermissionsInBothModes) {
  struct Row {
    const char* name;
    json trust, session;
    json outcome;
    std::vector<std::string> prompts;
  };
  const json unlocked = {{"kCGSSessionOnConsoleKey", true}};
  const Row rows[] = {
      {"nothing granted",
       {{"accessibility", false}, {"screenCapture", false}},
       unlocked,
       {{"ok", true}, {"axTrusted", false}, {"screenTrusted", false}},
       {"accessibility"}},
      {"capture missing, granted on request",
       {{"accessibility", true}, {"screenCapture", false}, {"screenCaptureRequestGrants", true}},
       unlocked,
       {{"ok", true}, {"axTrusted", true}, {"screenTrusted", true}},
       {"screenCapture"}},
      {"both granted",
       {{"accessibility", true}, {"screenCapture", true}},
       unlocked,
       {{"ok", true}, {"axTrusted", true}, {"screenTrusted", true}},
       {}},
      {"locked screen",
       {{"accessibility", false}, {"screenCapture", false}},
       {{"CGSSessionScreenIsLocked", true}},
       {{"ok", false}, {"step", "screen-locked"}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = sim::defaultScene();
    scene["trust"] = row.trust;
    scene["session"] = row.session;
    RunResult run = runBoth(scene, "ask-permissions");
    EXPECT_EQ(run.outcome, row.outcome);
    std::vector<std::string> prompts;
    for (const json& e : run.events) {
      EXPECT_EQ(e["type"], "prompt");
      prompts.push_back(e["what"].get<std::string>());
    }
    EXPECT_EQ(prompts, row.prompts);
  }
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
