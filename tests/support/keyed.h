// Keyed sends against an awkward workbench: a journal in a folder of the
// test's own, and a naive bot that sends again at once, with the same key,
// after every outcome but "sent". Header-only, so that the benchmark of the
// same runs builds it too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/state.h"
#include "host/dispatch.h"
#include "sim/desktop.h"
#include "tests/support/awkward.h"
#include "tests/support/private_lock.h"

namespace dunlin::keyed {

using nlohmann::json;

// A folder of its own for a journal, removed with everything in it.
class TempJournal {
 public:
  TempJournal() {
    char dir[] = "/tmp/dunlin-journal-XXXXXX";
    dir_ = ::mkdtemp(dir) ? dir : "";
  }
  ~TempJournal() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TempJournal(const TempJournal&) = delete;
  TempJournal& operator=(const TempJournal&) = delete;

  std::string dir() const { return dir_; }
  std::string path() const { return dir_ + "/journal.sqlite"; }

 private:
  std::string dir_;
};

// One awkward workbench and one context whose journal lives in `journal`.
struct Bench {
  Bench(const json& scene, const std::string& journal,
        const std::function<void(awkward::Faulty&)>& plan = nullptr)
      : sim(sim::Desktop::fromScene(scene, sim::ClockKind::virtual_)), faulty(*sim) {
    if (plan) plan(faulty);
    state.captureLockPath = lock.path();
    state.journalPath = journal;
  }

  json run(const std::string& word, const json& params) { return handle(ctx, word, params); }

  // The replies delivered, "nick text", once the workbench has gone on for a
  // minute after the last command.
  std::vector<std::string> deliveries() {
    sim->control({{"op", "advance"}, {"seconds", awkward::afterwardsSeconds}});
    std::vector<std::string> out;
    const json log = sim->control({{"op", "events"}});
    for (const json& e : log["events"])
      if (e["type"] == "sent")
        out.push_back(e["nick"].get<std::string>() + " " + e["text"].get<std::string>());
    return out;
  }

  // The virtual seconds of each Return pressed so far.
  std::vector<double> returns() {
    std::vector<double> out;
    const json log = sim->control({{"op", "events"}});
    for (const json& e : log["events"])
      if (e["type"] == "key" && e["code"] == 36 && e["down"] == true)
        out.push_back(e["t"].get<double>());
    return out;
  }

  std::unique_ptr<sim::Desktop> sim;
  awkward::Faulty faulty;
  testing::PrivateLock lock;
  State state = initialState("send");
  Context ctx{faulty, state, {}};
};

// The outcomes of a naive bot's sends of `params`, until one is "sent" or
// `attempts` were made.
inline std::vector<json> retryUntilSent(Bench& b, const json& params, int attempts) {
  std::vector<json> outcomes;
  for (int i = 0; i < attempts; ++i) {
    outcomes.push_back(b.run("send", params));
    if (outcomes.back().value("step", "") == "sent") break;
  }
  return outcomes;
}

}  // namespace dunlin::keyed
