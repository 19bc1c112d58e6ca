// Keys posted to the workbench, waits on the virtual clock, and focusing its
// reception window, checked against the simulator's event log.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "access_support.h"
#include "desktop/catalogue.h"
#include "desktop/keys.h"

namespace dunlin::testing {
namespace {

// The workbench in the background, its reception window showing.
json backgroundScene() {
  json scene = sim::defaultScene();
  scene["apps"][0]["active"] = false;
  return scene;
}

TEST(Keys, DownAndUpSixtyMillisecondsApartWithExactlyTheFlags) {
  struct Row {
    const char* name;
    void (*press)(Platform&);
    int code;
    json flags;  // null: left as a fresh event has them
  };
  const Row rows[] = {
      {"down arrow", [](Platform& p) { postKey(p, 4242, keyDown, 0); }, 125, 0},
      {"up arrow", [](Platform& p) { postKey(p, 4242, keyUp, 0); }, 126, 0},
      {"command L", [](Platform& p) { postKey(p, 4242, keyL, kFlagCommand); }, 37, 0x100000},
      {"return", [](Platform& p) { returnKey(p, 4242); }, 36, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(backgroundScene());
    sleepMs(*d, 1000);
    takeEvents(*d);
    row.press(*d);
    std::vector<json> keys;
    for (json& e : takeEvents(*d, true))
      if (e["type"] == "key") keys.push_back(e);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], (json{{"type", "key"},
                             {"pid", 4242},
                             {"code", row.code},
                             {"down", true},
                             {"flags", row.flags},
                             {"t", 1.0}}));
    EXPECT_EQ(keys[1], (json{{"type", "key"},
                             {"pid", 4242},
                             {"code", row.code},
                             {"down", false},
                             {"flags", row.flags},
                             {"t", 1.06}}));
    EXPECT_FALSE(d->control({{"op", "state"}})["state"]["apps"][0]["active"].get<bool>())
        << "a key never brings the workbench to the front";
  }
}

TEST(Keys, KeyReachesTheWorkbenchInTheBackground) {
  auto d = simDesktop(backgroundScene());
  postKey(*d, 4242, keyDown, 0);
  sleepMs(*d, 1000);
  json window = d->control({{"op", "state"}})["state"]["apps"][0]["windows"][0];
  EXPECT_EQ(window["selected"], 1);
  EXPECT_EQ(window["header"], "快乐的橙子");
}

// Records every sleep asked of the desktop.
class SleepLog : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  std::vector<std::uint32_t> micros;
  void sleepMicros(std::uint32_t us) override {
    micros.push_back(us);
    PlatformWrapper::sleepMicros(us);
  }
};

TEST(Keys, SleepMsNeverWrapsAndNeverGoesNegative) {
  constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
  struct Row {
    std::int64_t ms;
    std::vector<std::uint32_t> micros;
  };
  const Row rows[] = {
      {-5, {}},
      {0, {}},
      {int64Min, {}},
      {1, {1000}},
      {1500, {1500000}},
      {4294967, {4294967000u}},
      {4294968, {4294967000u}},  // 4294968000 would wrap to 672
      {int64Max, {4294967000u}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ms);
    auto d = simDesktop(json::object());
    SleepLog log(*d);
    sleepMs(log, row.ms);
    EXPECT_EQ(log.micros, row.micros);
    double slept = 0;
    for (std::uint32_t us : row.micros) slept += us / 1e6;
    EXPECT_DOUBLE_EQ(d->now(), slept);
  }
}

TEST(Keys, FocusReceptionWritesMainThenFocusedWindow) {
  auto d = simDesktop(backgroundScene());
  Element win = elementAt(*d, "win1");
  d->control({{"op", "set"}, {"path", "/apps/0/windows/0/main"}, {"value", false}});
  takeEvents(*d);
  focusReception(*d, win);
  std::vector<json> sets;
  for (json& e : takeEvents(*d))
    if (e["type"] == "set")
      sets.push_back({{"path", e["path"]}, {"name", e["name"]}, {"value", e["value"]}});
  EXPECT_EQ(
      sets,
      (std::vector<json>{
          {{"path", "win1"}, {"name", "AXMain"}, {"value", true}},
          {{"path", "app4242"}, {"name", "AXFocusedWindow"}, {"value", {{"element", win.token()}}}},
      }));
  json state = d->control({{"op", "state"}})["state"]["apps"][0];
  EXPECT_TRUE(state["windows"][0]["main"].get<bool>());
  EXPECT_FALSE(state["active"].get<bool>()) << "the workbench is not brought to the front";
}

TEST(Keys, FocusReceptionTriesBothWritesEvenWhenTheFirstFails) {
  auto d = simDesktop(workbenchScene(
      json::array({rawWindow({{"title", "甲-接待中心"}, {"settable", json::array()}})})));
  focusReception(*d, elementAt(*d, "win1"));
  std::vector<std::pair<std::string, bool>> sets;
  for (json& e : takeEvents(*d))
    if (e["type"] == "set") sets.emplace_back(e["name"].get<std::string>(), e["result"] == 0);
  EXPECT_EQ(sets, (std::vector<std::pair<std::string, bool>>{{"AXMain", false},
                                                             {"AXFocusedWindow", true}}));
}

TEST(Keys, FocusReceptionWithTheWorkbenchNotRunningSetsNothing) {
  auto d = simDesktop(sim::defaultScene());
  Element win = elementAt(*d, "win1");
  d->control({{"op", "set"}, {"path", "/apps/0/bundleId"}, {"value", "com.example.other"}});
  CountingDesktop counted(*d);
  focusReception(counted, win);
  for (const std::string& m : counted.methods) EXPECT_NE(m, "setAttribute");
  EXPECT_EQ(counted.methods, (std::vector<std::string>{"runningApplications"}));
}

}  // namespace
}  // namespace dunlin::testing
