// Reading a whole conversation of 200 messages with "history" in the
// simulator (in-process, its loading delays on the virtual clock): the
// messages found and right (text, side) against the simulator's truth of
// every message, and the wall time per page and in all, beside a snapshot
// with messages of the same window in the same run.
// Two conversations: the simulator's sim/scenes/long-conversation.json, and
// one generated with every kind of message.
//   build/bench/bench_history [generated messages] [seed]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "../tests/history_scoring.h"
#include "chat_phrases.h"
#include "commands/state.h"
#include "figure.h"
#include "host/dispatch.h"
#include "sim/desktop.h"

namespace {

using namespace dunlin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const auto& chinese = bench::chinesePhrases;
const char* const english[] = {"Hi",
                               "do you ship to Shanghai",
                               "is the blue one in stock",
                               "thanks",
                               "please check my order",
                               "M size",
                               "order 20240501",
                               "OK"};

// 200 messages by default: both sides, a stamp every few, a picture and a
// product card now and then, and the same short answer more than once.
json conversation(int count, unsigned seed) {
  std::mt19937 rng(seed);
  json messages = json::array();
  for (int i = 0; i < count; ++i) {
    json m = {{"from", rng() % 2 ? "buyer" : "seller"}};
    if (i % 9 == 0) m["time"] = std::to_string(9 + i / 60) + ":" + std::to_string(10 + i % 50);
    if (i % 23 == 11) {
      m["picture"] = static_cast<int>(rng() % 50);
    } else if (i % 37 == 20) {
      m["product"] = {{"title", "法式碎花连衣裙夏季新款"}, {"price", "¥189.00"}, {"seed", 23}};
    } else {
      std::string text;
      const int parts = std::uniform_int_distribution<int>(1, 3)(rng);
      for (int k = 0; k < parts; ++k) {
        const bool latin = rng() % 4 == 0;
        if (!text.empty()) text += latin ? " " : "，";
        text += latin ? english[rng() % std::size(english)] : chinese[rng() % std::size(chinese)];
      }
      m["text"] = text;
    }
    messages.push_back(std::move(m));
  }
  return messages;
}

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Reads the open conversation of `scene` whole and reports it as `name`.
void readWhole(const std::string& name, const json& scene) {
  auto desk = sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
  State state = initialState("serve");
  state.serveMode = true;  // a worker's band cache, as a bot reads
  // A lock file of each run's own: a serve state keeps its lock for life.
  static int runs = 0;
  state.captureLockPath = "/tmp/dunlin-bench-history-" + std::to_string(::getpid()) + "-" +
                          std::to_string(++runs) + ".lock";
  Context ctx{*desk, state, {}};

  // The reference: a snapshot with messages of the same view, read whole
  // (a context of its own, engines warm, nothing remembered).
  State once = initialState("snapshot");
  once.captureLockPath = state.captureLockPath;
  Context single{*desk, once, {}};
  handle(single, "snapshot", json{{"messages", true}});
  auto t0 = Clock::now();
  const json snap = handle(single, "snapshot", json{{"messages", true}});
  const double snapshotMs = msSince(t0);
  if (snap.contains("ocrError")) std::printf("snapshot: %s\n", snap["ocrError"].dump().c_str());

  t0 = Clock::now();
  const json out = handle(ctx, "history", json{{"limit", 500}, {"timeoutMs", 600000}});
  const double historyMs = msSince(t0);
  if (!out.value("ok", false)) {
    std::printf("%s: history failed: %s\n", name.c_str(), out.dump().c_str());
    return;
  }
  const json truth = desk->control({{"op", "truth"}, {"all", true}})["all"];
  const testing::HistoryScore s = testing::scoreHistory(truth, out["messages"]);
  std::printf("%s\n", name.c_str());
  for (const std::string& f : s.faults) std::printf("  %s\n", f.c_str());
  const int pages = out.value("pages", 0);
  const double perPage = pages ? historyMs / pages : 0;
  std::printf("  %d messages in truth, %d read in %d pages (step %s, restored %s)\n", s.messages,
              static_cast<int>(out["messages"].size()), pages, out.value("step", "").c_str(),
              out.value("restored", false) ? "yes" : "no");
  std::printf("  found %d (%.1f%%), side right %d, characters right %.2f%%, extra %d\n", s.found,
              100 * s.foundShare(), s.sideRight, 100 * s.charShare(), s.extra);
  std::printf("  history %.0f ms in all, %.0f ms a page; snapshot with messages %.0f ms\n",
              historyMs, perPage, snapshotMs);

  using bench::report;
  const std::string of = "history, " + name + ": ";
  report({of + "messages found", 100 * s.foundShare(), "%", "", 0, ">=100"});
  report({of + "sides right", s.messages ? 100.0 * s.sideRight / s.messages : 100, "%", "", 0,
          ">=100"});
  report({of + "characters right", 100 * s.charShare(), "%", "", 0, ">=99.5"});
  report({of + "wall time a page", perPage, "ms", "snapshot with messages", snapshotMs, ""});
  report({of + "wall time in all", historyMs, "ms", "snapshot with messages", snapshotMs, ""});
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;

  // The simulator's own long conversation: 200 numbered messages.
  const std::filesystem::path file =
      std::filesystem::path(__FILE__).parent_path() / "../sim/scenes/long-conversation.json";
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  readWhole("long-conversation.json", json::parse(in));

  // Generated: every kind of message, stamps, repeated answers.
  json scene = sim::defaultScene();
  json& conv = scene["apps"][0]["windows"][0]["conversations"][0];
  conv["messages"] = conversation(count, seed);
  conv["history"] = {{"loaded", 40}, {"page", 40}, {"delayMs", 400}};
  readWhole("generated", scene);
  return 0;
}
