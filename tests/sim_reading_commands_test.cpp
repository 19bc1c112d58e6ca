// The reading commands on a workbench made as hard to read as a real one:
// each reading setting of the simulator against status, snapshot, send and
// open, in-process on the virtual clock. Every command ends with its
// outcome, its own waits stay within their budget, and the time beyond them
// is what its accessibility calls cost.
#include <gtest/gtest.h>

#include <map>

#include "commands/context.h"
#include "commands/state.h"
#include "desktop.h"
#include "host/dispatch.h"
#include "support/reading_scene.h"
#include "support/round_trips.h"

namespace dunlin {
namespace {

using nlohmann::json;

// Counts the accessibility calls and the waits the commands ask for.
class Meter : public testing::RoundTrips {
 public:
  explicit Meter(Platform& target) : RoundTrips(target, false) {}
  double waited = 0;  // seconds
  void sleepMicros(std::uint32_t micros) override {
    waited += micros / 1e6;
    RoundTrips::sleepMicros(micros);
  }
};

struct Command {
  const char* word;
  json params;
  double waitBudget;  // seconds the command itself may wait
};

// The open conversation is "tb_小雨点"; "Amy Liu" is the last of the
// default twelve, "buyer29" the last of the extra ones.
// A reading that met failed reads is made again after a pause: at most
// 150 + 300 ms, or 1.2 s after a reading slowed by a time-out.
constexpr double kRereadPauses = 1.2 + 0.45;
const Command kCommands[] = {
    {"status", json::object(), 0},
    {"snapshot", json::object(), kRereadPauses},
    {"send", {{"nick", "tb_小雨点"}, {"text", "亲，在的"}}, 6 + kRereadPauses},
    {"open", {{"nick", "Amy Liu"}}, 21 + kRereadPauses},  // its polls after at most 26 keys
};

// What an outcome says in short: "ok", "ok:<step>" or the failure's step.
std::string gist(const json& out) {
  std::string step = out.contains("step") && out["step"].is_string() ? out["step"] : "";
  if (out.value("ok", false)) return step.empty() ? "ok" : "ok:" + step;
  return step.empty() ? "failed" : step;
}

TEST(SimReadingCommands, EverySettingEndsBoundedWithItsOutcome) {
  struct Row {
    const char* name;
    json window;                              // merged into the reception window
    json root;                                // merged into the scene
    int extra;                                // conversations added to the list
    double callMs;                            // the most one accessibility call can cost
    std::map<std::string, std::string> want;  // command -> gist
  };
  const std::map<std::string, std::string> allOk = {
      {"status", "ok"}, {"snapshot", "ok"}, {"send", "ok:sent"}, {"open", "ok:opened"}};
  auto except = [&](std::map<std::string, std::string> changes) {
    std::map<std::string, std::string> m = allOk;
    for (auto& [k, v] : changes) m[k] = v;
    return m;
  };
  const json arrive = {
      {"timeline",
       {{{"at", 0.2}, {"arrive", "Amy Liu"}, {"message", {{"from", "buyer"}, {"text", "在吗"}}}},
        {{"at", 0.9},
         {"arrive", "tb_小雨点"},
         {"message", {{"from", "buyer"}, {"text", "还在吗"}}}}}}};
  const std::vector<Row> rows = {
      {"plain", {}, {}, 0, 0, allOk},
      {"stale rows while the list re-sorts",
       {{"reading", {{"stale", {"list", "messages"}}}}},
       arrive,
       0,
       0,
       // The list moves under the arrow keys: open ends on another entry.
       except({{"open", "header-mismatch"}})},
      {"virtualised list", {{"reading", {{"virtualList", {{"margin", 2}}}}}}, {}, 30, 0, allOk},
      {"virtualised list scrolled away from the selection",
       {{"reading", {{"virtualList", {{"margin", 1}, {"scroll", 20}}}}}},
       {},
       30,
       0,
       allOk},
      {"latency on every call", {}, {{"ax", {{"latencyMs", 4}}}}, 0, 4, allOk},
      {"cannot complete now and then",
       {},
       {{"ax", {{"cannotComplete", 0.02}, {"seed", 7}}}},
       0,
       0,
       // Each read that cannot complete is asked again.
       allOk},
      {"the list's children beyond the time-out",
       {},
       {{"ax",
         {{"slow", {{{"path", "win1/list/rows"}, {"attribute", "AXChildren"}, {"ms", 9000}}}}}}},
       0,
       6000,
       // The snapshot says the list is partial; open, which moves through the
       // list, does not act on it; send, which needs only the header, the box
       // and the sheet, sends.
       except({{"open", "read-incomplete"}})},
      {"every entry slow to answer",
       {},
       {{"ax", {{"slow", {{{"path", "win1/conv/*"}, {"ms", 30}}}}}}},
       0,
       30,
       // Each reading takes about 2 s: eleven entries down run past open's bound.
       except({{"open", "too-long"}})},
      {"web-style message area", {{"reading", {{"web", {{"elements", 5000}}}}}}, {}, 0, 0, allOk},
      {"web-style side panel",
       {{"reading", {{"web", {{"in", "side"}, {"elements", 3000}, {"depth", 60}}}}}},
       {},
       0,
       0,
       allOk},
      {"texts in the title",
       {{"reading", {{"textIn", "title"}}}},
       {},
       0,
       0,
       except({{"send", "wrong-conversation"}, {"open", "header-mismatch"}})},
      {"texts in the description",
       {{"reading", {{"textIn", "description"}}}},
       {},
       0,
       0,
       except({{"send", "wrong-conversation"}, {"open", "header-mismatch"}})},
      {"zero and missing frames",
       {{"reading", {{"frames", {{"zero", {"AXImage"}}, {"missing", {"AXButton"}}}}}}},
       {},
       0,
       0,
       except({{"send", "wrong-conversation"}, {"open", "header-mismatch"}})},
      {"menu bar owned by the application", {{"reading", {{"menuBar", "app"}}}}, {}, 0, 0, allOk},
      {"a cycle in the tree", {{"reading", {{"cycle", true}}}}, {}, 0, 0, allOk},
      {"everything at once",
       {{"reading",
         {{"stale", {"list", "messages"}},
          {"virtualList", {{"margin", 2}}},
          {"web", {{"elements", 2000}}},
          {"menuBar", "app"},
          {"cycle", true}}}},
       {{"ax", {{"latencyMs", 1}}}, {"timeline", arrive["timeline"]}},
       30,
       1,
       allOk},
  };
  for (const Row& row : rows) {
    for (const Command& c : kCommands) {
      SCOPED_TRACE(std::string(row.name) + " / " + c.word);
      auto desk = sim::Desktop::fromScene(testing::readingScene(row.window, row.root, row.extra),
                                          sim::ClockKind::virtual_);
      Meter meter(*desk);
      State state = initialState(c.word);
      state.captureLockPath = "/tmp/dunlin-test-reading-" + std::to_string(::getpid()) + ".lock";
      Context ctx{meter, state, {}};
      const double t0 = desk->now();
      json out = handle(ctx, c.word, c.params);
      const double elapsed = desk->now() - t0;
      EXPECT_EQ(gist(out), row.want.at(c.word)) << out.dump();
      EXPECT_LE(meter.waited, c.waitBudget + 1e-9);
      EXPECT_LE(elapsed, meter.waited +
                             static_cast<double>(meter.elementCalls()) * row.callMs / 1000 + 1e-6);
      // Open inspects after every key: 26 keys over a 5,100-element tree stay
      // below this; a walk multiplied by a cycle would not.
      EXPECT_LT(meter.elementCalls(), 250000);
    }
  }
}

}  // namespace
}  // namespace dunlin
