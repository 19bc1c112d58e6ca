// The commands that operate the window, in-process on the default scene with
// the virtual clock: the work of each command (what the waits leave over),
// the round trips it makes to the desktop, and how long it would wait on a
// real clock.
//
//   build/bench/bench_operate
#include <benchmark/benchmark.h>

#include "desktop.h"
#include "host/dispatch.h"
#include "tests/support/round_trips.h"

namespace {

using dunlin::sim::ClockKind;
using dunlin::sim::Desktop;
using nlohmann::json;

json hiddenReception() {
  json scene = dunlin::sim::defaultScene();
  scene["apps"][0]["windows"][0]["shown"] = false;
  return scene;
}

// One command per iteration on a fresh desktop.
void runCommand(benchmark::State& state, const json& scene, const std::string& word,
                const json& params) {
  long trips = 0;
  double waited = 0;
  json outcome;
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = Desktop::fromScene(scene, ClockKind::virtual_);
    dunlin::testing::RoundTrips desktop(*sim, false);
    dunlin::State st = dunlin::initialState(word);
    dunlin::Context ctx{desktop, st, [] { return std::string(); }};
    state.ResumeTiming();
    outcome = dunlin::handle(ctx, word, params);
    state.PauseTiming();
    trips = desktop.calls();
    waited = sim->now();
    state.ResumeTiming();
  }
  state.counters["trips"] = static_cast<double>(trips);
  state.counters["waited_s"] = waited;
  if (outcome.contains("keys")) state.counters["keys"] = outcome["keys"].get<double>();
  state.SetLabel(outcome.value("step", "?"));
}

// From the first conversation down to the one `keys` entries below it.
void BM_Open(benchmark::State& state) {
  static const char* const nicks[] = {"快乐的橙子", "morning_dew", "jenny0912", "Amy Liu"};
  const int index = static_cast<int>(state.range(0));
  runCommand(state, dunlin::sim::defaultScene(), "open", {{"nick", nicks[index]}});
}
BENCHMARK(BM_Open)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Focus(benchmark::State& state) {
  runCommand(state, dunlin::sim::defaultScene(), "focus", json::object());
}
BENCHMARK(BM_Focus)->Unit(benchmark::kMillisecond);

void BM_ReceptionFromTheWorkbench(benchmark::State& state) {
  runCommand(state, hiddenReception(), "reception", json::object());
}
BENCHMARK(BM_ReceptionFromTheWorkbench)->Unit(benchmark::kMillisecond);

void BM_DismissNotice(benchmark::State& state) {
  runCommand(state, dunlin::sim::defaultScene(), "dismiss", {{"kind", "notice"}});
}
BENCHMARK(BM_DismissNotice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
