// Round trips to the desktop: every seam call is one on a real desktop, where
// it crosses to another process. For a status and for the inspection walk of
// the default reception window: the calls made in all, and the calls on
// elements per element visited (those whose role was read), beside the count
// the plain algorithm needs, one call per attribute read and the role read
// again by the visitor of every element, counted in the same run.
//
//   build/bench/bench_round_trips
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "desktop/catalogue.h"
#include "desktop/platform_wrapper.h"
#include "figure.h"
#include "host/dispatch.h"
#include "host/state.h"
#include "reception/inspect.h"
#include "sim/desktop.h"

namespace {

using namespace dunlin;

class Counting final : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  long calls = 0;       // round trips as made
  long onElements = 0;  // of them, attribute and action-name reads
  long reads = 0;       // attribute and action-name reads, one per attribute
  std::set<std::uint64_t> visited;

  AxRead copyAttribute(const Element& el, std::string_view name) override {
    count(el, {&name, 1});
    return PlatformWrapper::copyAttribute(el, name);
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    count(el, names);
    return PlatformWrapper::copyAttributes(el, names);
  }
  AxActions copyActionNames(const Element& el) override {
    ++calls, ++onElements, ++reads;
    return PlatformWrapper::copyActionNames(el);
  }
  Element applicationElement(std::int32_t pid) override {
    return ++calls, PlatformWrapper::applicationElement(pid);
  }
  bool axTrusted() override { return ++calls, PlatformWrapper::axTrusted(); }
  bool axTrustedWithPrompt() override { return ++calls, PlatformWrapper::axTrustedWithPrompt(); }
  std::vector<RunningApp> runningApplications(std::string_view id) override {
    return ++calls, PlatformWrapper::runningApplications(id);
  }
  std::optional<nlohmann::json> bundleInfo(const std::string& url) override {
    return ++calls, PlatformWrapper::bundleInfo(url);
  }
  std::optional<std::string> frontmostBundleId() override {
    return ++calls, PlatformWrapper::frontmostBundleId();
  }
  std::optional<nlohmann::json> sessionDictionary() override {
    return ++calls, PlatformWrapper::sessionDictionary();
  }
  double secondsSinceLastInput() override {
    return ++calls, PlatformWrapper::secondsSinceLastInput();
  }
  std::optional<nlohmann::json> onScreenWindowList() override {
    return ++calls, PlatformWrapper::onScreenWindowList();
  }
  bool screenCapturePreflight() override {
    return ++calls, PlatformWrapper::screenCapturePreflight();
  }

  void reset() {
    calls = onElements = reads = 0;
    visited.clear();
  }

  // What the plain algorithm makes of the same work: on elements, and in all.
  long plainOnElements() const { return reads + static_cast<long>(visited.size()); }
  long plain() const { return calls - onElements + plainOnElements(); }

 private:
  void count(const Element& el, std::span<const std::string_view> names) {
    ++calls, ++onElements;
    reads += static_cast<long>(names.size());
    for (std::string_view n : names)
      if (n == "AXRole") visited.insert(el.token());
  }
};

// `prepare` finds what the work needs (uncounted) and gives the work.
void measure(const char* what, const std::function<std::function<void()>(Platform&)>& prepare) {
  auto sim = sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  Counting counted(*sim);
  std::function<void()> work = prepare(counted);
  counted.reset();
  work();
  const double elements = static_cast<double>(std::max<std::size_t>(1, counted.visited.size()));
  const double per = counted.onElements / elements, plainPer = counted.plainOnElements() / elements;
  std::printf("%-44s %6ld calls (plain %4ld), %4zu elements, %5.2f per element (plain %.2f)\n",
              what, counted.calls, counted.plain(), counted.visited.size(), per, plainPer);
  bench::report({std::string("round trips per visited element, ") + what, per, "trips",
                 "one call per read", plainPer, "<=2"});
  bench::report({std::string("round trips in all, ") + what, double(counted.calls), "trips",
                 "one call per read", double(counted.plain()), ""});
}

}  // namespace

int main() {
  measure("status", [](Platform& p) {
    return [&p] {
      State state = initialState("status");
      Context ctx{p, state, [] { return std::string(); }};
      handle(ctx, "status", nlohmann::json::object());
    };
  });
  measure("inspection walk of the reception window", [](Platform& p) {
    std::optional<App> app = appElement(p);
    std::optional<Element> win = app ? windows(p, app->el).reception() : std::nullopt;
    return [&p, win] {
      if (win) inspect(p, *win, "小鹿旗舰店:客服01-接待中心");
    };
  });
  return 0;
}
