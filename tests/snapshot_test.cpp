// "snapshot" on the simulated workbench: which keys appear under which
// conditions, the boxes, the wake, and the capture with its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/capture_lock.h"
#include "reply_workbench.h"

namespace dunlin {
namespace {

using nlohmann::json;
using Keys = std::vector<std::string>;

Keys keysOf(const json& obj) {
  Keys out;
  for (const auto& [k, _] : obj.items()) out.push_back(k);
  return out;  // already sorted: outcome keys sort themselves
}

// Every capture in these tests fails at once unless a test wants text: the
// conditions around the capture do not need the recognizer.
const json captureFails = {{"capture", {{"error", "捕获失败"}}}};

const Keys always = {"account", "active", "convs", "header", "input", "ok", "status", "win"};

Keys with(Keys base, const Keys& more) {
  base.insert(base.end(), more.begin(), more.end());
  std::sort(base.begin(), base.end());
  return base;
}

TEST(Snapshot, WithoutParametersReportsTheWindowAndTakesNoScreenshot) {
  Workbench wb(Workbench::scene());
  json out = wb.run("snapshot", json::object());
  EXPECT_EQ(keysOf(out), with(always, {"listBox", "msgBox", "notice", "sideBox"}));
  EXPECT_EQ(out["ok"], true);
  EXPECT_EQ(out["account"], "小鹿旗舰店:客服01");
  EXPECT_EQ(out["header"], "tb_小雨点");
  EXPECT_EQ(out["status"], "在线");
  EXPECT_EQ(out["active"], true);
  EXPECT_EQ(out["win"], json::parse("[160,80,1200,880]"));
  EXPECT_EQ(out["input"], json::parse(R"({"found":true,"empty":true,"len":0})"));
  ASSERT_EQ(out["convs"].size(), 12u);
  EXPECT_EQ(out["convs"][0], json::parse(R"({"nick":"tb_小雨点","box":[64,104,260,64]})"));
  EXPECT_EQ(out["convs"][11], json::parse(R"({"nick":"Amy Liu","box":[64,808,260,64]})"));
  // The list runs from its first entry to 8 points above the window's bottom.
  EXPECT_EQ(out["listBox"], json::parse("[64,104,260,768]"));
  EXPECT_EQ(out["notice"], json::parse(R"({"title":"千牛系统消息","front":false,"idleSec":4})"));
  EXPECT_TRUE(wb.log().empty()) << "a plain snapshot changes nothing";
}

TEST(Snapshot, ConditionalKeysFollowTheWindow) {
  json sheet = {{"texts", {"确定要结束当前会话吗？"}}, {"buttons", {"确定", "取消"}}};
  struct Row {
    const char* name;
    json window, root, params;
    Keys keys;
    json check;  // expected values of some keys
  };
  const std::vector<Row> rows = {
      {"a sheet over the window",
       {{"sheet", sheet}},
       {},
       json::object(),
       with(always, {"listBox", "msgBox", "notice", "sheet", "sideBox"}),
       {{"sheet", {{"texts", {"确定要结束当前会话吗？"}}, {"buttons", {"确定", "取消"}}}}}},
      {"no split view: neither message nor side region, and no capture for them",
       {},
       {{"faults", {{"vanish", {{{"path", "win1/split"}, {"afterReads", 0}}}}}}},
       {{"ocr", {"msgs", "side"}}},
       with(always, {"listBox", "notice"}),
       {{"input", {{"found", false}}}}},
      {"an empty conversation list",
       {{"conversations", json::array()}, {"selected", nullptr}},
       {},
       json::object(),
       with(always, {"msgBox", "notice", "sideBox"}),
       {{"convs", json::array()}, {"header", ""}}},
      {"\"ocr\" as a single string asks for nothing",
       {},
       captureFails,
       {{"ocr", "msgs"}},
       with(always, {"listBox", "msgBox", "notice", "sideBox"}),
       json::object()},
      {"\"ocr\" holding a non-string asks for nothing",
       {},
       captureFails,
       {{"ocr", {"msgs", 1}}},
       with(always, {"listBox", "msgBox", "notice", "sideBox"}),
       json::object()},
      {"crops without a region are ignored",
       {},
       captureFails,
       {{"crops", {{10, 20, 100, 50}}}},
       with(always, {"listBox", "msgBox", "notice", "sideBox"}),
       json::object()},
      {"unknown region names are ignored, and listed",
       {},
       captureFails,
       {{"ocr", {"header", "input"}}},
       with(always, {"listBox", "msgBox", "notice", "sideBox", "unknownParams"}),
       {{"unknownParams", {"ocr=header", "ocr=input"}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Workbench wb(Workbench::scene(row.window, row.root));
    json out = wb.run("snapshot", row.params);
    EXPECT_EQ(keysOf(out), row.keys) << out.dump();
    for (const auto& [k, v] : row.check.items()) EXPECT_EQ(out[k], v) << k;
  }
}

TEST(Snapshot, NoticeShowsOnlyWhileOpenAndTellsWhetherItIsInFront) {
  json scene = Workbench::scene();
  scene["apps"][0]["windows"][2]["main"] = true;
  scene["apps"][0]["windows"][0]["main"] = false;
  Workbench front(scene);
  EXPECT_EQ(front.run("snapshot", json::object())["notice"]["front"], true);

  scene["apps"][0]["windows"][2]["shown"] = false;
  Workbench closed(scene);
  EXPECT_FALSE(closed.run("snapshot", json::object()).contains("notice"));
}

TEST(Snapshot, InputLengthCountsUserPerceivedCharacters) {
  struct Row {
    const char* name;
    std::string text;
    json input;
  };
  const Row rows[] = {
      {"two Chinese characters", "你好", json::parse(R"({"found":true,"empty":false,"len":2})")},
      {"one emoji of several code points", "👨‍👩‍👧",
       json::parse(R"({"found":true,"empty":false,"len":1})")},
      {"a letter with a combining accent", "e\u0301",
       json::parse(R"({"found":true,"empty":false,"len":1})")},
      {"empty", "", json::parse(R"({"found":true,"empty":true,"len":0})")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Workbench wb(Workbench::scene({{"input", row.text}}));
    EXPECT_EQ(wb.run("snapshot", json::object())["input"], row.input);
  }
}

TEST(Snapshot, BoxesAreRelativeToTheWindowAndTruncated) {
  Workbench wb(Workbench::scene({{"frame", {-800.5, 30.9, 1200, 900.6}}}));
  json out = wb.run("snapshot", json::object());
  EXPECT_EQ(out["win"], json::parse("[-800,30,1200,900]"));
  // The entries lie at whole points inside the window, whatever its origin.
  EXPECT_EQ(out["convs"][0]["box"], json::parse("[64,104,260,64]"));
  // To 8 points above the bottom: 931.5 - 134.9 - 8, truncated.
  EXPECT_EQ(out["listBox"], json::parse("[64,104,260,788]"));
}

TEST(Snapshot, WakesABackgroundWorkbenchBeforeTheCapture) {
  struct Row {
    const char* name;
    bool background;
    json params;
    bool woke;
    double sleptSeconds;
  };
  const Row rows[] = {
      {"frontmost: nothing to wake", false, {{"ocr", {"side"}}, {"wakeMs", 300}}, false, 0},
      {"background, nothing to recognise", true, {{"wakeMs", 300}}, false, 0},
      {"background with a region", true, {{"ocr", {"side"}}, {"wakeMs", 300}}, true, 0.3},
      {"a fraction is truncated", true, {{"ocr", {"side"}}, {"wakeMs", 300.9}}, true, 0.3},
      {"negative", true, {{"ocr", {"side"}}, {"wakeMs", -1}}, false, 0},
      {"not a number", true, {{"ocr", {"side"}}, {"wakeMs", "300"}}, false, 0},
      {"beyond the 64-bit range", true, {{"ocr", {"side"}}, {"wakeMs", 1e30}}, true, 4294.967},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = Workbench::scene({}, captureFails);
    scene["apps"][0]["active"] = !row.background;
    scene["apps"][1]["active"] = row.background;
    Workbench wb(scene);
    json out = wb.run("snapshot", row.params);
    EXPECT_EQ(out["active"], !row.background) << "read before the wake";
    EXPECT_EQ(out.contains("woke"), row.woke);
    if (row.woke) {
      EXPECT_EQ(out["woke"], true);
    }
    EXPECT_NEAR(wb.desk->now(), row.sleptSeconds, 1e-9);
    std::vector<std::string> writes = wb.log(Workbench::allWrites);
    if (row.woke)
      EXPECT_EQ(writes, (std::vector<std::string>{"0 set win1 AXMain true",
                                                  "0 set app4242 AXFocusedWindow win1"}));
    else
      EXPECT_TRUE(writes.empty());
  }
}

TEST(Snapshot, CaptureRefusedByAnotherHolderOfTheLock) {
  Workbench wb(Workbench::scene());
  int held = tryCaptureLock(wb.state_.captureLockPath);
  ASSERT_GE(held, 0);
  json out = wb.run("snapshot", {{"ocr", {"msgs"}}, {"crops", {{10, 20, 100, 50}}}});
  releaseCaptureLock(held);
  EXPECT_EQ(keysOf(out), with(always, {"floating", "front", "listBox", "msgBox", "notice",
                                       "ocrError", "ocrMs", "screenTrusted", "sideBox"}));
  EXPECT_EQ(out["ocrError"], "capture-busy");
  EXPECT_EQ(out["screenTrusted"], true);
  EXPECT_EQ(out["front"], "com.taobao.Aliworkbench");
  EXPECT_EQ(out["floating"], json::parse(R"(["便签"])"));
  EXPECT_TRUE(out["ocrMs"].is_number_integer());
}

TEST(Snapshot, CaptureErrorsComeWithTheirDiagnostics) {
  struct Row {
    const char* name;
    json window, root;
    std::string error;
    json screenTrusted, front;
  };
  const Row rows[] = {
      {"the capture fails", {}, captureFails, "捕获失败", true, "com.taobao.Aliworkbench"},
      {"the window is minimised",
       {{"minimized", true}},
       {},
       "window-not-on-screen",
       true,
       "com.taobao.Aliworkbench"},
      {"no screen-capture permission, nothing frontmost",
       {},
       {{"trust", {{"screenCapture", false}}}, {"frontmost", "none"}},
       "The user declined TCCs for application, window, display capture",
       false,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = Workbench::scene(row.window, row.root);
    if (scene.value("frontmost", "") == "none") scene["frontmost"] = nullptr;
    Workbench wb(scene);
    json out = wb.run("snapshot", {{"ocr", {"list"}}, {"crops", {{10, 20, 100, 50}}}});
    EXPECT_EQ(out["ok"], true);
    EXPECT_EQ(out["ocrError"], row.error);
    EXPECT_EQ(out["screenTrusted"], row.screenTrusted);
    EXPECT_EQ(out["front"], row.front);
    EXPECT_TRUE(out["floating"].is_array());
    EXPECT_TRUE(out.contains("ocrMs"));
    EXPECT_FALSE(out.contains("blocks"));
    EXPECT_FALSE(out.contains("crops"));
    EXPECT_FALSE(out.contains("list"));
  }
}

TEST(Snapshot, CropsKeptAndDropped) {
  struct Row {
    const char* name;
    json crops;
    std::vector<bool> made;  // per reported crop: a JPEG, or ""
    bool reported;
  };
  const Row rows[] = {
      {"a list of the wrong length is dropped",
       json::parse("[[10,20,100,50],[1,2,3]]"),
       {true},
       true},
      {"a crop outside the window gives \"\"",
       json::parse("[[-500,-500,10,10],[0,0,50,50]]"),
       {false, true},
       true},
      {"a non-list among them: no crops at all", json::parse(R"([[10,20,100,50],"x"])"), {}, false},
      {"none", json::array(), {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Workbench wb(Workbench::scene());
    json out = wb.run("snapshot", {{"ocr", {"side"}}, {"up", 1}, {"crops", row.crops}});
    EXPECT_FALSE(out.contains("ocrError")) << out.value("ocrError", "");
    ASSERT_EQ(out.contains("crops"), row.reported);
    if (!row.reported) continue;
    ASSERT_EQ(out["crops"].size(), row.made.size());
    for (std::size_t i = 0; i < row.made.size(); ++i) {
      const std::string c = out["crops"][i];
      EXPECT_EQ(c.starts_with("data:image/jpeg;base64,"), row.made[i]) << i;
      if (!row.made[i]) {
        EXPECT_EQ(c, "");
      }
    }
  }
}

bool anyLineHas(const json& lines, const std::string& part) {
  for (const json& l : lines)
    if (l["text"].get<std::string>().find(part) != std::string::npos) return true;
  return false;
}

bool inside(const json& line, const json& box) {
  int x = box[0], y = box[1], w = box[2], h = box[3];
  return line["x"] >= x && line["y"] >= y && line["x"].get<int>() + line["w"].get<int>() <= x + w &&
         line["y"].get<int>() + line["h"].get<int>() <= y + h;
}

TEST(Snapshot, RecognisesTheRequestedRegionsOnly) {
  Workbench wb(Workbench::scene());
  json out = wb.run("snapshot", {{"ocr", {"msgs", "side"}}});
  ASSERT_FALSE(out.contains("ocrError")) << out["ocrError"];
  EXPECT_EQ(keysOf(out), with(always, {"blocks", "listBox", "msgBox", "msgs", "notice", "ocrMs",
                                       "side", "sideBox"}));
  EXPECT_TRUE(anyLineHas(out["msgs"], "今天下单")) << out["msgs"].dump();
  EXPECT_TRUE(anyLineHas(out["side"], "客户信息")) << out["side"].dump();
  for (const json& l : out["msgs"]) EXPECT_TRUE(inside(l, out["msgBox"])) << l.dump();
  for (const json& l : out["side"]) EXPECT_TRUE(inside(l, out["sideBox"])) << l.dump();
  for (const json& l : out["msgs"])
    EXPECT_EQ(keysOf(l), (Keys{"conf", "h", "text", "w", "x", "y"}));
  // The photo and the product card of the open conversation.
  ASSERT_EQ(out["blocks"].size(), 2u) << out["blocks"].dump();
  for (const json& b : out["blocks"]) {
    json asLine = {{"x", b[0]}, {"y", b[1]}, {"w", b[2]}, {"h", b[3]}};
    EXPECT_TRUE(inside(asLine, out["msgBox"])) << b.dump();
  }
}

TEST(Snapshot, ListAloneYieldsNoBlocks) {
  Workbench wb(Workbench::scene());
  json out = wb.run("snapshot", {{"ocr", {"list"}}, {"up", 1}});
  ASSERT_FALSE(out.contains("ocrError")) << out["ocrError"];
  EXPECT_EQ(out["blocks"], json::array());
  EXPECT_TRUE(anyLineHas(out["list"], "Lucas Chen")) << out["list"].dump();
  EXPECT_FALSE(out.contains("msgs"));
}

TEST(Snapshot, FailsOnlyWhenTheWindowCannotBeAcquired) {
  Workbench wb(Workbench::scene({{"shown", false}}));
  EXPECT_EQ(wb.run("snapshot", {{"ocr", {"msgs"}}}),
            json::parse(R"({"ok":false,"step":"no-reception-window",
                            "titles":["小鹿旗舰店:客服01-千牛工作台","千牛系统消息"]})"));
}

}  // namespace
}  // namespace dunlin
