// The commands that operate the window, in-process on the default scene with
// the virtual clock: the work of each command (what the waits leave over),
// the round trips it makes to the desktop, and how long it would wait on a
// real clock.
//
//   build/bench/bench_operate
#include <benchmark/benchmark.h>

#include "desktop.h"
#include "host/dispatch.h"
#include "seam/platform_wrapper.h"

namespace {

using dunlin::AxActions;
using dunlin::AxRead;
using dunlin::AxValue;
using dunlin::Element;
using dunlin::sim::ClockKind;
using dunlin::sim::Desktop;
using nlohmann::json;

// Counts every call that would cross to another process.
struct Counting : dunlin::PlatformWrapper {
  using PlatformWrapper::PlatformWrapper;
  long trips = 0;
  bool axTrusted() override { return ++trips, PlatformWrapper::axTrusted(); }
  std::vector<dunlin::RunningApp> runningApplications(std::string_view b) override {
    return ++trips, PlatformWrapper::runningApplications(b);
  }
  AxRead copyAttribute(const Element& el, std::string_view name) override {
    return ++trips, PlatformWrapper::copyAttribute(el, name);
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    return ++trips, PlatformWrapper::copyAttributes(el, names);
  }
  AxActions copyActionNames(const Element& el) override {
    return ++trips, PlatformWrapper::copyActionNames(el);
  }
  std::int32_t performAction(const Element& el, std::string_view action) override {
    return ++trips, PlatformWrapper::performAction(el, action);
  }
  std::int32_t setAttribute(const Element& el, std::string_view name,
                            const AxValue& value) override {
    return ++trips, PlatformWrapper::setAttribute(el, name, value);
  }
  void postKeyEvent(std::int32_t pid, std::uint16_t code, bool down,
                    std::optional<std::uint64_t> flags) override {
    ++trips;
    PlatformWrapper::postKeyEvent(pid, code, down, flags);
  }
};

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
    Counting desktop(*sim);
    dunlin::State st = dunlin::initialState(word);
    dunlin::Context ctx{desktop, st, [] { return std::string(); }};
    state.ResumeTiming();
    outcome = dunlin::handle(ctx, word, params);
    state.PauseTiming();
    trips = desktop.trips;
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
