// A snapshot of a workbench that is slow or fails reads, on the simulator's
// own clock: what one snapshot costs in workbench time under a latency on
// every accessibility call (2 ms, 10 ms) and under a chance of "cannot
// complete" on each read (3%), beside the same snapshot of a workbench
// without them; and of those outcomes, how many are whole, how many flagged
// partial, and how many partial without a flag (against the scene's truth).
//   build/bench/bench_reading_faults [seeds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/context.h"
#include "commands/state.h"
#include "figure.h"
#include "host/dispatch.h"
#include "sim/desktop.h"

namespace {

using namespace dunlin;
using nlohmann::json;

constexpr const char* kHeader = "tb_小雨点";
constexpr std::size_t kEntries = 12;

struct Tally {
  std::vector<double> workbenchMs, wallMs;
  int whole = 0, flagged = 0, unflagged = 0;
};

void once(const json& root, Tally& t) {
  json scene = sim::defaultScene();
  scene.merge_patch(root);
  auto desk = sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
  State state = initialState("snapshot");
  state.captureLockPath = "/tmp/dunlin-bench-reading-faults.lock";
  Context ctx{*desk, state, [] { return std::string(); }};
  const double t0 = desk->now();
  const auto w0 = std::chrono::steady_clock::now();
  const json out = handle(ctx, "snapshot", json::object());
  t.wallMs.push_back(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
  t.workbenchMs.push_back((desk->now() - t0) * 1000);
  const bool whole = out.value("header", "") == kHeader && out["convs"].size() == kEntries &&
                     out["input"].value("found", false);
  if (out.contains("partial"))
    ++t.flagged;
  else if (whole)
    ++t.whole;
  else
    ++t.unflagged;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  struct Row {
    const char* name;
    json ax;
  };
  const Row rows[] = {
      {"no latency, no failures", json::object()},
      {"latency 2 ms per call", {{"latencyMs", 2}}},
      {"latency 10 ms per call", {{"latencyMs", 10}}},
      {"cannot complete 3%", {{"cannotComplete", 0.03}}},
      {"latency 2 ms, cannot complete 3%", {{"latencyMs", 2}, {"cannotComplete", 0.03}}},
  };
  std::printf("snapshot without recognition, default scene, %d seeds per row\n", seeds);
  std::printf("%-36s %12s %10s %7s %8s %10s\n", "workbench", "workbench ms", "wall ms", "whole",
              "flagged", "unflagged");
  std::vector<Tally> tallies;
  for (const Row& row : rows) {
    Tally t;
    for (int seed = 1; seed <= seeds; ++seed) {
      json ax = row.ax;
      ax["seed"] = seed;
      once({{"ax", ax}}, t);
    }
    std::printf("%-36s %12.1f %10.2f %7d %8d %10d\n", row.name, median(t.workbenchMs),
                median(t.wallMs), t.whole, t.flagged, t.unflagged);
    tallies.push_back(std::move(t));
  }
  // Each row beside the row without its failures: what reading again costs.
  const struct {
    std::size_t row, reference;
    const char* what;
  } figures[] = {{1, 0, "latency 2 ms"},
                 {2, 0, "latency 10 ms"},
                 {3, 0, "cannot complete 3%"},
                 {4, 1, "latency 2 ms and cannot complete 3%"}};
  for (const auto& f : figures) {
    const Tally& t = tallies[f.row];
    dunlin::bench::report({std::string("snapshot workbench time, ") + f.what + ", median",
                           median(t.workbenchMs), "ms", rows[f.reference].name,
                           median(tallies[f.reference].workbenchMs), ""});
    dunlin::bench::report({std::string("snapshots partial without a flag, ") + f.what,
                           100.0 * t.unflagged / seeds, "%", "", 0, "<=0"});
  }
  return 0;
}
