// The agent interface's cost: a tools/call of "status" through `dunlin mcp`
// beside the same request through `dunlin serve`, both against one running
// dunlin-sim, in turns, so that both see the same machine; a ping's round
// trip while a 10 s wait runs, beside one with nothing running; and the
// server's peak memory under a flood of large lines behind a running wait,
// beside its memory at rest.
//   build/bench/bench_mcp [round trips per turn]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/remote.h"
#include "figure.h"
#include "processes.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

using bench::median;
using bench::Piped;
using bench::Simulator;

// Microseconds of each of `n` round trips of `request` (answered by one line).
std::vector<double> roundTrips(Piped& p, const std::string& request, int n) {
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    p.write(request);
    std::string line = p.readLine();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (line.find("\"ok\":true") == std::string::npos) {
      std::fprintf(stderr, "unexpected answer: %s\n", line.c_str());
      std::exit(1);
    }
  }
  return us;
}

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n";

// Microseconds of each of `n` pings, `gapMs` apart.
std::vector<double> pings(Piped& p, int n, int gapMs) {
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    p.write(R"({"jsonrpc":"2.0","id":"p","method":"ping"})"
            "\n");
    std::string line = p.readLine();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (line.find("\"id\":\"p\"") == std::string::npos) {
      std::fprintf(stderr, "unexpected answer: %s\n", line.c_str());
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  }
  return us;
}

// The process's peak resident memory so far, in MB.
double peakMb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

std::string waitCall(int timeoutMs) {
  return R"({"jsonrpc":"2.0","id":"w","method":"tools/call","params":{"name":"wait","arguments":{"timeoutMs":)" +
         std::to_string(timeoutMs) +
         R"(,"intervalMs":500}}})"
         "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::string dunlin = DUNLIN_BIN;
  Simulator sim(std::filesystem::path(dunlin).parent_path().append("dunlin-sim").string());

  Piped serve({dunlin, "serve"}, sim.socket());
  Piped mcp({dunlin, "mcp"}, sim.socket());
  mcp.write(initialize);
  mcp.readLine();
  mcp.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
            "\n");
  const std::string serveRequest = R"({"cmd":"status","id":1})"
                                   "\n";
  const std::string mcpRequest =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"status","arguments":{}}})"
      "\n";

  std::vector<double> viaServe, viaMcp;
  roundTrips(serve, serveRequest, 20);  // warm both
  roundTrips(mcp, mcpRequest, 20);
  for (int turn = 0; turn < 5; ++turn) {
    for (double us : roundTrips(serve, serveRequest, n)) viaServe.push_back(us);
    for (double us : roundTrips(mcp, mcpRequest, n)) viaMcp.push_back(us);
  }
  const double s = median(viaServe), m = median(viaMcp);
  std::printf("status round trip, median of %zu: serve %.0f us, mcp tools/call %.0f us (%.2fx)\n",
              viaMcp.size(), s, m, m / s);
  dunlin::bench::report({"mcp: tools/call status round trip", m / 1000, "ms",
                         "serve: the same request", s / 1000, "<=1.1x"});

  // Pings at rest, then while a wait of 10 s runs.
  const double idlePing = median(pings(mcp, 50, 20));
  mcp.write(waitCall(10'000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double busyPing = median(pings(mcp, 100, 50));
  if (mcp.readLine().find("\"id\":\"w\"") == std::string::npos) return 1;
  std::printf("ping round trip, median: %.0f us while a 10 s wait runs, %.0f us at rest\n",
              busyPing, idlePing);
  dunlin::bench::report({"mcp: ping while a 10 s wait runs", busyPing / 1000, "ms",
                         "mcp: ping at rest", idlePing / 1000, "<=10"});

  // 40 lines of about 4 MB behind a running wait: lists of small values (about
  // 10 MB each once parsed) and long strings, in turns.
  Piped flooded({dunlin, "mcp"}, sim.socket());
  flooded.write(initialize);
  flooded.readLine();
  const double idleMb = peakMb(flooded.pid());
  flooded.write(waitCall(6'000));
  const int lines = 40;
  std::string numbers = "[7";
  for (int i = 1; i < 150'000; ++i) numbers += ",7";
  numbers += "]";
  const std::string text = "\"" + std::string(4'000'000, 'x') + "\"";
  int refused = 0;
  for (int i = 0; i < lines; ++i)
    flooded.write(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                  R"(,"method":"tools/call","params":{"name":"status","arguments":{"pad":)" +
                  (i % 2 ? text : numbers) + "}}}\n");
  for (int i = 0; i < lines + 1; ++i)
    if (flooded.readLine().find("-31000") != std::string::npos) ++refused;
  const double floodMb = peakMb(flooded.pid());
  std::printf("flood of %d lines behind a wait: %d refused, peak %.0f MB, %.0f MB at rest\n", lines,
              refused, floodMb, idleMb);
  dunlin::bench::report({"mcp: peak memory above rest under a flood behind a wait",
                         floodMb - idleMb, "MB", "mcp: memory at rest", idleMb, "<=100"});
}
