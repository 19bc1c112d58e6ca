// What the work costs as the workbench grows, each row against its own
// dunlin-sim on a private socket, this process working as a serve worker
// does: a snapshot without recognition as the conversation list grows (10 to
// 1,000 entries); the processor time of an idle wait, this worker's and the simulator's, at the
// longest list and at 1, 2 and 3 pixels per point; a new-message cycle (a
// buyer's message arrives, a snapshot recognises the message history) at
// each scale; and a snapshot and a cycle as the open conversation's history
// grows (6 to 1,000 messages). The aims are ratios within the one run.
//   build/bench/bench_scale [runs] [idle seconds] [list|scale|history: that part alone]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/remote.h"
#include "commands/state.h"
#include "figure.h"
#include "host/dispatch.h"
#include "processes.h"
#include "sim/desktop.h"

namespace {

using namespace dunlin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

double selfCpu() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, from /proc.
double processCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> f;
  std::string cur;
  for (char c : stat.substr(close + 2)) {
    if (c == ' ') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (f.size() < 13) return 0;  // fields 14 and 15 of the line, counted after the name
  return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

json scene(int conversations, int history, double scale) {
  json s = sim::defaultScene();
  json& w = s["apps"][0]["windows"][0];
  json& list = w["conversations"];
  for (int i = static_cast<int>(list.size()); i < conversations; ++i)
    list.push_back({{"nick", "buyer" + std::to_string(i)},
                    {"messages", {{{"from", "buyer"}, {"text", "在吗 " + std::to_string(i)}}}}});
  while (static_cast<int>(list.size()) > conversations) list.erase(list.size() - 1);
  json& messages = list[0]["messages"];
  for (int i = static_cast<int>(messages.size()); i < history; ++i)
    messages.push_back({{"from", i % 2 ? "seller" : "buyer"},
                        {"text", (i % 2 ? "亲，已经为您登记了 " : "请问第 ") + std::to_string(i) +
                                     (i % 2 ? "" : " 件什么时候发货")}});
  s["capture"]["scale"] = scale;
  return s;
}

struct Row {
  int conversations = 6, history = 6;
  double scale = 2;
};

struct Measured {
  double snapshotMs = 0;
  double cycleMs = 0;
  double idleWorker = -1, idleSim = -1;  // % of a core; -1: not measured
};

Measured measure(const Row& row, int runs, double idleSeconds, bool cycle, bool idle) {
  const std::string file = std::filesystem::temp_directory_path() /
                           ("dunlin-bench-scale-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << scene(row.conversations, row.history, row.scale).dump();
  ::bench::Simulator sim(std::filesystem::path(DUNLIN_BIN).parent_path() / "dunlin-sim",
                         {"--scene", file});
  std::filesystem::remove(file);
  std::unique_ptr<Platform> desk = connectRemoteDesktop(sim.socket());
  if (!desk) {
    std::fprintf(stderr, "bench_scale: no simulator at %s\n", sim.socket().c_str());
    std::exit(1);
  }
  State state = initialState("serve");
  state.serveMode = true;
  state.captureLockPath = sim.dir() + "/capture.lock";
  Context ctx{*desk, state, {}};
  Measured m;

  handle(ctx, "snapshot", json::object());  // the first look finds the window
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    json out = handle(ctx, "snapshot", json::object());
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (out.value("ok", false) != true) std::printf("snapshot: %s\n", out.dump().c_str());
  }
  m.snapshotMs = ::bench::median(ms);

  if (cycle) {
    const json look = {{"ocr", {"msgs"}}};
    handle(ctx, "snapshot", look);  // engines warm, bands cached
    ms.clear();
    for (int i = 0; i < runs; ++i) {
      remoteControl(
          sim.socket(),
          {{"op", "set"},
           {"path", "/apps/0/windows/0/conversations/0/messages/-"},
           {"value", {{"from", "buyer"}, {"text", "还有别的颜色吗 " + std::to_string(i)}}}});
      const auto t0 = Clock::now();
      json out = handle(ctx, "snapshot", look);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (!out.contains("msgs")) std::printf("cycle: %s\n", out.dump().c_str());
    }
    m.cycleMs = ::bench::median(ms);
  }

  if (idle) {
    handle(ctx, "wait", json{{"timeoutMs", 600}});  // its first look is not idle
    const double self0 = selfCpu(), sim0 = processCpu(sim.pid());
    const auto t0 = Clock::now();
    json out = handle(ctx, "wait", json{{"timeoutMs", idleSeconds * 1000}});
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    m.idleWorker = 100 * (selfCpu() - self0) / wall;
    m.idleSim = 100 * (processCpu(sim.pid()) - sim0) / wall;
    if (out.value("timedOut", false) != true)
      std::printf("the idle wait ended early: %s\n", out.dump().c_str());
  }
  return m;
}

void print(const char* what, const Row& r, const Measured& m) {
  std::printf("%-9s %6d %6d %5.0f %10.2f", what, r.conversations, r.history, r.scale, m.snapshotMs);
  if (m.cycleMs > 0)
    std::printf(" %9.1f", m.cycleMs);
  else
    std::printf(" %9s", "-");
  if (m.idleWorker >= 0)
    std::printf(" %7.2f%% %7.2f%%\n", m.idleWorker, m.idleSim);
  else
    std::printf(" %8s %8s\n", "-", "-");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 5;
  const std::string only = argc > 3 ? argv[3] : "";
  auto part = [&](const char* p) { return only.empty() || only == p; };
  std::printf("%-9s %6s %6s %5s %10s %9s %8s %8s\n", "", "convs", "hist", "px/pt", "snapshot",
              "cycle ms", "worker", "sim");

  std::vector<Measured> lists;
  for (int n : {10, 50, 200, 1000}) {
    if (!part("list")) break;
    const Row r{n, 6, 2};
    lists.push_back(measure(r, runs, idleSeconds, false, n == 1000));
    print("list", r, lists.back());
  }
  std::vector<Measured> scales;
  for (double s : {1.0, 2.0, 3.0}) {
    if (!part("scale")) break;
    const Row r{6, 6, s};
    scales.push_back(measure(r, runs, idleSeconds, true, true));
    print("scale", r, scales.back());
  }
  for (int h : {6, 100, 1000}) {
    if (!part("history")) break;
    const Row r{6, h, 2};
    print("history", r, measure(r, runs, idleSeconds, true, false));
  }

  using dunlin::bench::report;
  if (!lists.empty()) {
    report({"scale: snapshot, no recognition, 1,000 conversations", lists[3].snapshotMs, "ms",
            "50 conversations", lists[1].snapshotMs, "<=5x"});
    // What each entry adds, beside what a snapshot costs without entries: 5x
    // holds while an entry costs at most 1/187.5 of that.
    const double entryUs = (lists[3].snapshotMs - lists[1].snapshotMs) / 950 * 1000;
    report({"scale: snapshot, no recognition, each conversation entry", entryUs, "us",
            "the snapshot without entries", lists[1].snapshotMs * 1000 - 50 * entryUs, ""});
    report({"scale: idle wait at 1,000 conversations, worker", lists[3].idleWorker, "% of a core",
            "", 0, "<3"});
    report({"scale: idle wait at 1,000 conversations, simulator", lists[3].idleSim, "% of a core",
            "", 0, "<3"});
  }
  if (!scales.empty()) {
    report({"scale: new-message cycle at 3 px/pt", scales[2].cycleMs, "ms", "at 2 px/pt",
            scales[1].cycleMs, "<=1.6x"});
    report(
        {"scale: idle wait at 3 px/pt, worker", scales[2].idleWorker, "% of a core", "", 0, "<3"});
    report(
        {"scale: idle wait at 3 px/pt, simulator", scales[2].idleSim, "% of a core", "", 0, "<3"});
  }
  return 0;
}
