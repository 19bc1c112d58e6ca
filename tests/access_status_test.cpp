// "status" and "ask-permissions" through the dispatcher, on the simulated
// desktop: every key and type of their outcomes.
#include <gtest/gtest.h>

#include "access_support.h"
#include "host/dispatch.h"

namespace dunlin::testing {
namespace {

struct Host {
  std::unique_ptr<sim::Desktop> desktop;
  State state = initialState("status");
  int inputReads = 0;
  Context ctx{*desktop, state, [this] {
                ++inputReads;
                return std::string("{}");
              }};

  explicit Host(const json& scene) : desktop(simDesktop(scene)) {}
  json run(const std::string& word) { return handle(ctx, word, std::nullopt); }
  // What the command did to the desktop (reads leave no trace).
  std::vector<json> actions() {
    std::vector<json> out = takeEvents(*desktop);
    return out;
  }
};

const json lockedSession = {{"CGSSessionScreenIsLocked", true}, {"kCGSSessionOnConsoleKey", true}};

json withSession(json scene, const json& session) {
  scene["session"] = session;
  return scene;
}

json withTrust(json scene, bool accessibility, bool screenCapture) {
  scene["trust"] = {{"accessibility", accessibility}, {"screenCapture", screenCapture}};
  return scene;
}

// Only an application that is not the workbench.
const json notRunning = {
    {"apps", {{{"bundleId", "com.example.memo"}, {"pid", 5100}, {"windows", json::array()}}}}};

TEST(Status, DefaultDesktop) {
  Host host(sim::defaultScene());
  EXPECT_EQ(host.run("status"), json::parse(R"({
    "ok": true, "running": true, "pid": 4242, "version": "9.85.01N",
    "axTrusted": true, "screenTrusted": true, "active": true, "screenLocked": false,
    "windows": ["小鹿旗舰店:客服01-接待中心", "小鹿旗舰店:客服01-千牛工作台", "千牛系统消息"],
    "axBroken": false, "reception": true, "workbench": true, "login": false,
    "account": "小鹿旗舰店:客服01"})"));
  EXPECT_EQ(host.inputReads, 0) << "status takes no parameters";
  EXPECT_TRUE(host.actions().empty()) << "status changes nothing";
}

TEST(Status, NotRunningHasExactlyFiveKeys) {
  struct Row {
    const char* name;
    json scene;
    json outcome;
  };
  const Row rows[] = {
      {"trusted, unlocked",
       notRunning,
       {{"ok", true},
        {"running", false},
        {"axTrusted", true},
        {"screenTrusted", true},
        {"screenLocked", false}}},
      {"untrusted, locked",
       withSession(withTrust(notRunning, false, false), lockedSession),
       {{"ok", true},
        {"running", false},
        {"axTrusted", false},
        {"screenTrusted", false},
        {"screenLocked", true}}},
      {"no applications at all",
       json::object(),
       {{"ok", true},
        {"running", false},
        {"axTrusted", true},
        {"screenTrusted", true},
        {"screenLocked", false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Host(row.scene).run("status"), row.outcome);
  }
}

TEST(Status, WithoutTrustNoWindowKeys) {
  Host host(withTrust(sim::defaultScene(), false, true));
  EXPECT_EQ(host.run("status"), json::parse(R"({
    "ok": true, "running": true, "pid": 4242, "version": "9.85.01N",
    "axTrusted": false, "screenTrusted": true, "active": true, "screenLocked": false})"));
}

TEST(Status, AnswersWhileTheScreenIsLocked) {
  struct Row {
    const char* name;
    json session;
  };
  const Row rows[] = {
      {"screen locked", lockedSession},
      {"session off the console", {{"kCGSSessionOnConsoleKey", false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Host host(withSession(sim::defaultScene(), row.session));
    json out = host.run("status");
    EXPECT_EQ(out["ok"], true);
    EXPECT_EQ(out["screenLocked"], true);
    EXPECT_EQ(out["reception"], true);
    EXPECT_EQ(host.run("ask-permissions"), (json{{"ok", false}, {"step", "screen-locked"}}));
    EXPECT_TRUE(host.actions().empty()) << "no prompt while locked";
  }
}

TEST(Status, VersionFromTheBundleOrEmpty) {
  struct Row {
    const char* name;
    json app;
    std::string version;
  };
  const Row rows[] = {
      {"short version string",
       {{"bundleURL", "/A.app"}, {"info", {{"CFBundleShortVersionString", "9.85.01N"}}}},
       "9.85.01N"},
      {"no bundle location",
       {{"bundleURL", nullptr}, {"info", {{"CFBundleShortVersionString", "1"}}}},
       ""},
      {"no information dictionary", {{"bundleURL", "/A.app"}, {"info", nullptr}}, ""},
      {"no short version string",
       {{"bundleURL", "/A.app"}, {"info", {{"CFBundleVersion", "985"}}}},
       ""},
      {"a version that is not text",
       {{"bundleURL", "/A.app"}, {"info", {{"CFBundleShortVersionString", 9.85}}}},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json out = Host(workbenchScene(json::array(), row.app)).run("status");
    EXPECT_EQ(out["version"], row.version);
  }
}

TEST(Status, FirstInstanceIsReported) {
  json scene = {{"apps",
                 {{{"bundleId", "com.example.memo"}, {"pid", 100}},
                  {{"pid", 200}, {"windows", {{{"kind", "plain"}, {"title", "甲-接待中心"}}}}},
                  {{"pid", 300},
                   {"active", true},
                   {"windows", {{{"kind", "plain"}, {"title", "乙-千牛工作台"}}}}}}}};
  json out = Host(scene).run("status");
  EXPECT_EQ(out["pid"], 200);
  EXPECT_EQ(out["active"], false);
  EXPECT_EQ(out["windows"], json::array({"甲-接待中心"}));
  EXPECT_EQ(out["account"], "甲");
}

json plain(const std::string& title) { return {{"kind", "plain"}, {"title", title}}; }

TEST(Status, WindowKeys) {
  struct Row {
    const char* name;
    json windows;
    json expected;  // the window keys; "account" only where it belongs
  };
  const Row rows[] = {
      {"login window alone",
       {plain("千牛登录")},
       {{"windows", {"千牛登录"}},
        {"axBroken", false},
        {"reception", false},
        {"workbench", false},
        {"login", true}}},
      {"login anywhere in a title, beside a reception window",
       {plain("甲-接待中心"), plain("请重新登录后再试")},
       {{"windows", {"甲-接待中心", "请重新登录后再试"}},
        {"axBroken", false},
        {"reception", true},
        {"workbench", false},
        {"login", true},
        {"account", "甲"}}},
      {"account of the reception window over the workbench",
       {plain("乙-千牛工作台"), plain("甲-接待台")},
       {{"windows", {"乙-千牛工作台", "甲-接待台"}},
        {"axBroken", false},
        {"reception", true},
        {"workbench", true},
        {"login", false},
        {"account", "甲"}}},
      {"account of the workbench window without a reception window",
       {plain("乙-千牛工作台"), plain("千牛系统消息")},
       {{"windows", {"乙-千牛工作台", "千牛系统消息"}},
        {"axBroken", false},
        {"reception", false},
        {"workbench", true},
        {"login", false},
        {"account", "乙"}}},
      {"account from the radio buttons when the title has none",
       {{{"kind", "reception"}, {"title", "接待中心"}, {"accounts", {"丙", "丁"}}, {"account", 1}}},
       {{"windows", {"接待中心"}},
        {"axBroken", false},
        {"reception", true},
        {"workbench", false},
        {"login", false},
        {"account", "丁"}}},
      {"an account that cannot be told is empty",
       {plain("千牛工作台")},
       {{"windows", {"千牛工作台"}},
        {"axBroken", false},
        {"reception", false},
        {"workbench", true},
        {"login", false},
        {"account", ""}}},
      {"no windows",
       json::array(),
       {{"windows", json::array()},
        {"axBroken", false},
        {"reception", false},
        {"workbench", false},
        {"login", false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json out = Host(workbenchScene(row.windows)).run("status");
    json expected = {{"ok", true},      {"running", true},      {"pid", 4242},
                     {"version", ""},   {"axTrusted", true},    {"screenTrusted", true},
                     {"active", false}, {"screenLocked", false}};
    expected.update(row.expected);
    EXPECT_EQ(out, expected);
  }
}

TEST(Status, BrokenWindowList) {
  json unreadable = {{"element", {{"role", {{"error", -25204}}}}}};
  json out = Host(workbenchScene(json::array(), {{"windowsAttr", {unreadable, unreadable}}}))
                 .run("status");
  EXPECT_EQ(out["windows"], json::array());
  EXPECT_EQ(out["axBroken"], true);
  EXPECT_EQ(out["reception"], false);
  EXPECT_FALSE(out.contains("account"));
}

TEST(AskPermissions, PromptsOnlyForWhatIsMissingAndCaptureOnlyAfterTrust) {
  struct Row {
    const char* name;
    json trust;
    json outcome;
    std::vector<std::string> prompts;
  };
  const Row rows[] = {
      {"neither granted",
       {{"accessibility", false}, {"screenCapture", false}, {"screenCaptureRequestGrants", true}},
       {{"ok", true}, {"axTrusted", false}, {"screenTrusted", false}},
       {"accessibility"}},
      {"the accessibility prompt reports the state before the user answers",
       {{"accessibility", false}, {"screenCapture", false}, {"accessibilityPromptGrants", true}},
       {{"ok", true}, {"axTrusted", false}, {"screenTrusted", false}},
       {"accessibility"}},
      {"capture missing, granted on request",
       {{"accessibility", true}, {"screenCapture", false}, {"screenCaptureRequestGrants", true}},
       {{"ok", true}, {"axTrusted", true}, {"screenTrusted", true}},
       {"screenCapture"}},
      {"capture missing, still denied",
       {{"accessibility", true}, {"screenCapture", false}},
       {{"ok", true}, {"axTrusted", true}, {"screenTrusted", false}},
       {"screenCapture"}},
      {"capture granted, accessibility missing",
       {{"accessibility", false}, {"screenCapture", true}},
       {{"ok", true}, {"axTrusted", false}, {"screenTrusted", true}},
       {"accessibility"}},
      {"both granted",
       {{"accessibility", true}, {"screenCapture", true}},
       {{"ok", true}, {"axTrusted", true}, {"screenTrusted", true}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = sim::defaultScene();
    scene["trust"] = row.trust;
    Host host(scene);
    EXPECT_EQ(host.run("ask-permissions"), row.outcome);
    std::vector<std::string> prompts;
    for (const json& e : host.actions()) {
      EXPECT_EQ(e["type"], "prompt");
      prompts.push_back(e["what"].get<std::string>());
    }
    EXPECT_EQ(prompts, row.prompts);
    EXPECT_EQ(host.inputReads, 0) << "ask-permissions takes no parameters";
  }
}

TEST(AskPermissions, FirstCallAsksForTrustThenALaterOneForCapture) {
  json scene = sim::defaultScene();
  scene["trust"] = {{"accessibility", false},
                    {"screenCapture", false},
                    {"accessibilityPromptGrants", true},
                    {"screenCaptureRequestGrants", true}};
  Host host(scene);
  EXPECT_EQ(host.run("ask-permissions"),
            (json{{"ok", true}, {"axTrusted", false}, {"screenTrusted", false}}));
  EXPECT_EQ(host.run("ask-permissions"),
            (json{{"ok", true}, {"axTrusted", true}, {"screenTrusted", true}}));
  EXPECT_EQ(host.run("ask-permissions"),
            (json{{"ok", true}, {"axTrusted", true}, {"screenTrusted", true}}));
  std::vector<std::string> prompts;
  for (const json& e : host.actions()) prompts.push_back(e["what"].get<std::string>());
  EXPECT_EQ(prompts, (std::vector<std::string>{"accessibility", "screenCapture"}));
}

}  // namespace
}  // namespace dunlin::testing
