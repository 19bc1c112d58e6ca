// The in-process simulated desktop under the reads of an inspection: one full
// walk of the default reception window (every element, the reads the
// inspection makes of it), single and batched reads, and making the tree
// again after a change.
//
//   build/bench/bench_sim_walk
#include <benchmark/benchmark.h>

#include <functional>

#include "desktop.h"
#include "paint.h"
#include "scene.h"

namespace {

using dunlin::AxRead;
using dunlin::Element;
using dunlin::sim::ClockKind;
using dunlin::sim::Desktop;

struct Counts {
  long elements = 0;
  long reads = 0;
};

std::vector<Element> kids(Desktop& d, const Element& el, Counts& n) {
  ++n.reads;
  AxRead r = d.copyAttribute(el, "AXChildren");
  std::vector<Element> out;
  if (const auto* list = r.value.get<dunlin::AxList>())
    for (const dunlin::AxValue& v : *list)
      if (const auto* e = v.get<Element>()) out.push_back(*e);
  return out;
}

std::string text(Desktop& d, const Element& el, std::string_view name, Counts& n) {
  ++n.reads;
  AxRead r = d.copyAttribute(el, name);
  const auto* s = r.value.get<std::string>();
  return s ? *s : "";
}

// The reads an inspection makes: the walk's role, then the visitor's role,
// position, size, and the value, title or actions its role calls for.
void walk(Desktop& d, const Element& el, int depth, Counts& n) {
  if (depth > 40) return;
  for (const Element& c : kids(d, el, n)) {
    std::string role = text(d, c, "AXRole", n);
    if (role == "AXMenuBar") continue;
    ++n.elements;
    text(d, c, "AXRole", n);
    n.reads += 2;
    benchmark::DoNotOptimize(d.copyAttribute(c, "AXPosition"));
    benchmark::DoNotOptimize(d.copyAttribute(c, "AXSize"));
    if (role == "AXStaticText") text(d, c, "AXValue", n);
    if (role == "AXButton" || role == "AXGroup") text(d, c, "AXTitle", n);
    if (role == "AXGroup") {
      ++n.reads;
      benchmark::DoNotOptimize(d.copyActionNames(c));
    }
    walk(d, c, depth + 1, n);
  }
}

Element receptionWindow(Desktop& d) {
  AxRead r = d.copyAttribute(d.applicationElement(4242), "AXWindows");
  return *r.value.get<dunlin::AxList>()->front().get<Element>();
}

void BM_WalkDefaultReception(benchmark::State& state) {
  auto d = Desktop::fromScene(dunlin::sim::defaultScene(), ClockKind::virtual_);
  Element win = receptionWindow(*d);
  Counts n;
  for (auto _ : state) {
    n = {};
    walk(*d, win, 0, n);
  }
  state.counters["elements"] = static_cast<double>(n.elements);
  state.counters["reads"] = static_cast<double>(n.reads);
  state.counters["read_ns"] =
      benchmark::Counter(static_cast<double>(n.reads) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkDefaultReception)->Unit(benchmark::kMicrosecond);

void BM_SingleRead(benchmark::State& state) {
  auto d = Desktop::fromScene(dunlin::sim::defaultScene(), ClockKind::virtual_);
  Element win = receptionWindow(*d);
  for (auto _ : state) benchmark::DoNotOptimize(d->copyAttribute(win, "AXTitle"));
}
BENCHMARK(BM_SingleRead);

void BM_BatchedSixReads(benchmark::State& state) {
  auto d = Desktop::fromScene(dunlin::sim::defaultScene(), ClockKind::virtual_);
  Element win = receptionWindow(*d);
  const std::string_view names[] = {"AXRole", "AXTitle", "AXPosition",
                                    "AXSize", "AXValue", "AXSubrole"};
  for (auto _ : state) benchmark::DoNotOptimize(d->copyAttributes(win, names));
}
BENCHMARK(BM_BatchedSixReads);

// A key that changes the selection, then one read: the tree is made again.
void BM_ChangeAndRead(benchmark::State& state) {
  auto d = Desktop::fromScene(dunlin::sim::defaultScene(), ClockKind::virtual_);
  Element win = receptionWindow(*d);
  int i = 0;
  for (auto _ : state) {
    d->postKeyEvent(4242, ++i % 2 ? 125 : 126, true, 0);
    benchmark::DoNotOptimize(d->copyAttribute(win, "AXTitle"));
  }
}
BENCHMARK(BM_ChangeAndRead)->Unit(benchmark::kMicrosecond);

void BM_DrawingOfDefaultReception(benchmark::State& state) {
  dunlin::sim::Scene scene = dunlin::sim::parseScene(dunlin::sim::defaultScene());
  for (auto _ : state) benchmark::DoNotOptimize(dunlin::sim::drawWindow(scene.apps[0].windows[0]));
}
BENCHMARK(BM_DrawingOfDefaultReception)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
