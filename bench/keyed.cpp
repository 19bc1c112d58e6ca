// Keyed sends: what a key buys a bot, and what the journal costs.
// - a naive bot that sends every outcome but "sent" again at once, with the
//   same key, up to five sends, over seeded awkward workbenches (lost
//   Returns, late takes, lag, stalls after Return, replies taken before the
//   server confirms them), in-process on the simulator's virtual clock: the
//   deliveries per key, beside the same bot without keys on the same
//   workbenches;
// - the journal's own work in one keyed send (the key's lock, the claim and
//   the commits of "written", "pressed" and "confirmed", each synchronised
//   to disk), median and 99th percentile, on a journal in the current
//   folder, beside an unkeyed send's own work in the same run.
//
//   build/bench/bench_keyed [--runs N] [--sends N]
//
// Aims: never two deliveries of one key; at least 95 % of the keys delivered
// exactly once; the journal's work at most 5 ms per keyed send.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "figure.h"
#include "journal/journal.h"
#include "journal/key_lock.h"
#include "tests/awkward_cases.h"
#include "tests/support/keyed.h"
#include "vision/tesseract_recognizer.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using dunlin::bench::Figure;
using dunlin::bench::report;
using namespace dunlin;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// One awkward workbench of a seed: the scene and what happens to it.
struct Awkward {
  json scene;
  double stallAfter = 0, stallSeconds = 0;
  std::string what;
};

Awkward awkwardOf(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](std::initializer_list<double> v) {
    return *(v.begin() + std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng));
  };
  Awkward a;
  json window = {{"knobs", {{"loseReturns", static_cast<int>(pick({0, 0, 0, 1, 1, 2, 3}))}}}};
  const int model = static_cast<int>(pick({0, 0, 1, 2}));
  const double take = pick({0.3, 0.3, 2, 5, 9});
  window["delays"] = {{"send", take}};
  if (model > 0) {
    window["knobs"]["sendModel"] = model == 1 ? "clearFirst" : "confirmFirst";
    window["delays"]["confirm"] = pick({1, 4, 9});
  }
  a.scene = awkward::defaultWith(window);
  a.scene["apps"][0]["lag"] = pick({0, 0, 0.3, 0.8});
  if (pick({0, 0, 0, 1}) > 0) {
    a.stallAfter = pick({0.15, 0.5, 1.0});
    a.stallSeconds = pick({2, 5, 9});
  }
  a.what = window.dump() + " lag " + a.scene["apps"][0]["lag"].dump() + " stall " +
           std::to_string(a.stallSeconds);
  return a;
}

// Deliveries of one bot's reply on the workbench of `seed`.
std::size_t botRun(unsigned seed, bool keyedBot, const std::shared_ptr<RecognizerPool>& pool,
                   int& sends) {
  const Awkward a = awkwardOf(seed);
  keyed::TempJournal journal;
  keyed::Bench b(a.scene, journal.path(), [&](awkward::Faulty& f) {
    if (a.stallSeconds > 0) f.stallAfterReturn(a.stallAfter, a.stallSeconds);
  });
  b.ctx.recognizers = pool;
  json params = {{"nick", "tb_小雨点"}, {"text", "亲，今天就为您发货"}, {"pauseMs", 500}};
  if (keyedBot) params["key"] = "seed-" + std::to_string(seed);
  const std::vector<json> outcomes = keyed::retryUntilSent(b, params, 5);
  sends = static_cast<int>(outcomes.size());
  if (std::getenv("BENCH_KEYED_TRACE"))
    for (const json& o : outcomes) std::printf("  %u %s\n", seed, o.dump().c_str());
  return b.deliveries().size();
}

void naiveBots(int runs) {
  const std::shared_ptr<RecognizerPool> pool = makeReadingPool(false);
  int withKey[4] = {}, withoutKey[4] = {};
  int keyedSends = 0, plainSends = 0;
  const auto t0 = Clock::now();
  for (int i = 0; i < runs; ++i) {
    const unsigned seed = 1000 + static_cast<unsigned>(i);
    int s = 0;
    const std::size_t k = botRun(seed, true, pool, s);
    keyedSends += s;
    const std::size_t p = botRun(seed, false, pool, s);
    plainSends += s;
    ++withKey[std::min<std::size_t>(k, 3)];
    ++withoutKey[std::min<std::size_t>(p, 3)];
    if (k != 1)
      std::printf("seed %u: %zu deliveries with a key: %s\n", seed, k,
                  awkwardOf(seed).what.c_str());
  }
  std::printf("\n%d awkward workbenches, a naive bot (up to 5 sends, at once), %.0f s\n", runs,
              msSince(t0) / 1000);
  std::printf("%-22s %8s %8s %8s %8s %10s\n", "deliveries per reply", "0", "1", "2", "3+", "sends");
  std::printf("%-22s %8d %8d %8d %8d %10d\n", "with a key", withKey[0], withKey[1], withKey[2],
              withKey[3], keyedSends);
  std::printf("%-22s %8d %8d %8d %8d %10d\n", "without a key", withoutKey[0], withoutKey[1],
              withoutKey[2], withoutKey[3], plainSends);
  const double once = 100.0 * withKey[1] / runs;
  report({"naive bot with a key: replies delivered twice or more", double(withKey[2] + withKey[3]),
          "replies", "the same bot without a key", double(withoutKey[2] + withoutKey[3]), "<=0"});
  report({"naive bot with a key: replies delivered exactly once", once, "%",
          "the same bot without a key", 100.0 * withoutKey[1] / runs, ">=95"});
}

void journalCost(int sends) {
  char dir[] = "bench-keyed-XXXXXX";
  if (!::mkdtemp(dir)) {
    std::perror("mkdtemp");
    return;
  }
  const std::string path = std::string(dir) + "/journal.sqlite";
  std::vector<double> journalMs;
  {
    std::unique_ptr<Journal> j = Journal::open(path);
    KeyLocks locks(path);
    for (int i = 0; i < sends; ++i) {
      const std::string key = "bench-" + std::to_string(i);
      const auto t = Clock::now();
      locks.lock(key, std::chrono::milliseconds(0));
      j->claim(key, "tb_小雨点", "亲，今天就为您发货");
      j->record(key, sendstate::written);
      j->record(key, sendstate::pressed);
      j->record(key, sendstate::confirmed, {{"ok", true}, {"step", "sent"}, {"tries", 1}});
      locks.unlock(key);
      journalMs.push_back(msSince(t));
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);

  // An unkeyed send's own work on the virtual clock (its waits cost nothing).
  std::vector<double> sendMs;
  for (int i = 0; i < std::max(5, sends / 10); ++i) {
    keyed::TempJournal unused;
    keyed::Bench b(awkward::defaultWith(), unused.path());
    const auto t = Clock::now();
    b.run("send", {{"nick", "tb_小雨点"}, {"text", "亲，今天就为您发货"}, {"pauseMs", 0}});
    sendMs.push_back(msSince(t));
  }
  std::printf(
      "\njournal work per keyed send over %d sends: median %.2f ms, p99 %.2f ms; an "
      "unkeyed send's own work: median %.1f ms\n",
      sends, quantile(journalMs, 0.5), quantile(journalMs, 0.99), quantile(sendMs, 0.5));
  report({"journal work per keyed send, median", quantile(journalMs, 0.5), "ms",
          "an unkeyed send's own work, median", quantile(sendMs, 0.5), "<=5"});
  report({"journal work per keyed send, p99", quantile(journalMs, 0.99), "ms",
          "an unkeyed send's own work, p99", quantile(sendMs, 0.99), "<=5"});
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 500, sends = 300;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--sends") == 0)
      sends = std::max(1, std::atoi(argv[++i]));
  }
  journalCost(sends);
  naiveBots(runs);
}
