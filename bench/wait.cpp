// "wait" against a running dunlin-sim (real clock, through the socket, as a
// serve worker runs it): how soon a new message in the open conversation is
// seen after it arrives, at the default interval, and what an idle wait
// costs this process (user and system time over the time waited), beside the
// interval itself.
//   build/bench/bench_wait [trials] [idle seconds]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/remote.h"
#include "commands/state.h"
#include "figure.h"
#include "host/dispatch.h"
#include "processes.h"

namespace {

using namespace dunlin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 10;
  const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 10;
  ::bench::Simulator sim(std::filesystem::path(DUNLIN_BIN).parent_path() / "dunlin-sim");
  std::unique_ptr<Platform> desk = connectRemoteDesktop(sim.socket());
  if (!desk) {
    std::fprintf(stderr, "bench_wait: no simulator at %s\n", sim.socket().c_str());
    return 1;
  }
  State state = initialState("serve");
  state.serveMode = true;
  state.captureLockPath = sim.dir() + "/capture.lock";  // not the user's: other dunlins run beside
  Context ctx{*desk, state, {}};

  // Idle: nothing changes for the whole wait.
  const double cpu0 = cpuSeconds();
  const auto t0 = Clock::now();
  json idle = handle(ctx, "wait", json{{"timeoutMs", idleSeconds * 1000}});
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = cpuSeconds() - cpu0;
  if (idle.value("timedOut", false) != true)
    std::printf("the idle wait ended early: %s\n", idle["changes"].dump().c_str());

  // A message arrives at a random moment of a wait.
  std::mt19937 rng(7);
  std::vector<double> seen;
  for (int i = 0; i < trials; ++i) {
    auto waiting = std::async(std::launch::async, [&] {
      return handle(ctx, "wait", json{{"timeoutMs", 10000}});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + rng() % 1000));
    const auto arrived = Clock::now();
    remoteControl(sim.socket(),
                  {{"op", "set"},
                   {"path", "/apps/0/windows/0/conversations/0/messages/-"},
                   {"value", {{"from", "buyer"}, {"text", "在吗 " + std::to_string(i)}}}});
    json out = waiting.get();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - arrived).count();
    if (out["changes"] != json({"messages"}))
      std::printf("trial %d: %s\n", i, out["changes"].dump().c_str());
    seen.push_back(ms);
  }
  // A message that arrives while the looks' captures fail (about one look's
  // worth), with the list re-sorted beside it: seen once the captures come
  // back, as "messages", and a re-sort alone never as "unread".
  int caught = 0, unreadOnOrder = 0;
  for (int i = 0; i < trials; ++i) {
    auto waiting = std::async(std::launch::async, [&] {
      return handle(ctx, "wait", json{{"timeoutMs", 5000}});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + rng() % 400));
    remoteControl(sim.socket(),
                  {{"op", "set"}, {"path", "/capture/error"}, {"value", "capture stalled"}});
    remoteControl(sim.socket(),
                  {{"op", "set"},
                   {"path", "/apps/0/windows/0/conversations/0/messages/-"},
                   {"value", {{"from", "buyer"}, {"text", "看不到 " + std::to_string(i)}}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    remoteControl(sim.socket(), {{"op", "set"}, {"path", "/capture/error"}, {"value", nullptr}});
    json out = waiting.get();
    const json& changes = out["changes"];
    if (std::find(changes.begin(), changes.end(), "messages") != changes.end()) ++caught;
  }
  for (int i = 0; i < trials; ++i) {
    json state =
        remoteControl(sim.socket(), {{"op", "state"}}).reply.value_or(json::object())["state"];
    json convs = state["apps"][0]["windows"][0]["conversations"];
    if (convs.size() < 3) break;
    std::swap(convs[1], convs[2]);
    auto waiting = std::async(std::launch::async, [&] {
      return handle(ctx, "wait", json{{"timeoutMs", 3000}});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + rng() % 400));
    remoteControl(sim.socket(),
                  {{"op", "set"}, {"path", "/apps/0/windows/0/conversations"}, {"value", convs}});
    json out = waiting.get();
    const json& changes = out["changes"];
    if (std::find(changes.begin(), changes.end(), "unread") != changes.end()) ++unreadOnOrder;
  }

  std::sort(seen.begin(), seen.end());
  const double median = seen.empty() ? 0 : seen[seen.size() / 2];
  const double worst = seen.empty() ? 0 : seen.back();
  std::printf("idle wait: %.1f s waited, %.3f s of CPU: %.2f%% of one core\n", wall, cpu,
              100 * cpu / wall);
  std::printf("a new message seen after: median %.0f ms, worst %.0f ms of %d (interval 500 ms)\n",
              median, worst, trials);
  dunlin::bench::report({"wait: idle CPU", 100 * cpu / wall, "% of a core", "", 0, "<3"});
  dunlin::bench::report(
      {"wait: new message seen, worst", worst, "ms", "the interval", 500, "<1500"});
  dunlin::bench::report({"wait: new message seen, median", median, "ms", "the interval", 500, ""});
  std::printf(
      "a message while the captures fail: seen in %d of %d; a re-sort read as unread: "
      "%d of %d\n",
      caught, trials, unreadOnOrder, trials);
  dunlin::bench::report(
      {"wait: message during failed captures, seen", 100.0 * caught / trials, "%", "", 0, ">=100"});
  dunlin::bench::report({"wait: list re-sorted only, reported as unread",
                         100.0 * unreadOnOrder / trials, "%", "", 0, "<=0"});
  return 0;
}
