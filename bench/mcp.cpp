// The agent interface's cost: a tools/call of "status" through `dunlin mcp`
// beside the same request through `dunlin serve`, both against one running
// dunlin-sim, in turns, so that both see the same machine.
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

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::string dunlin = DUNLIN_BIN;
  Simulator sim(std::filesystem::path(dunlin).parent_path().append("dunlin-sim").string());

  Piped serve({dunlin, "serve"}, sim.socket());
  Piped mcp({dunlin, "mcp"}, sim.socket());
  mcp.write(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
      "\n");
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
                         "serve: the same request", s / 1000, "<1.2x"});
}
