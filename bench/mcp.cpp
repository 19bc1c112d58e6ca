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

extern char** environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<char*> cstrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> environment(const std::string& socket) {
  std::vector<std::string> env = {"DUNLIN_DESKTOP=" + socket};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DUNLIN_DESKTOP=", 0) != 0) env.push_back(*e);
  return env;
}

// A program with pipes on its standard input and output.
class Piped {
 public:
  Piped(std::vector<std::string> argv, const std::string& socket) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> env = environment(socket);
    if (posix_spawn(&pid_, argv[0].c_str(), &fa, nullptr, cstrings(argv).data(),
                    cstrings(env).data()) != 0) {
      std::perror("spawn");
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Piped() { finish(); }

  void write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  std::string readLine() {
    for (;;) {
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      char chunk[65536];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) {
        std::string rest;
        rest.swap(buf_);
        return rest;
      }
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  void finish() {
    closeInput();
    if (out_ >= 0) ::close(out_);
    out_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
};

// A dunlin-sim with the default scene on a private socket.
class Simulator {
 public:
  explicit Simulator(const std::string& program) {
    char tmpl[] = "/tmp/dunlin-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) std::exit(1);
    dir_ = tmpl;
    socket_ = dir_ + "/desktop.sock";
    std::vector<std::string> argv = {program, "--socket", socket_};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ + "/sim.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, cstrings(argv).data(), environ) != 0) {
      std::perror("spawn dunlin-sim");
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 1000 && !dunlin::connectRemoteDesktop(socket_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Simulator() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& socket() const { return socket_; }
  const std::string& dir() const { return dir_; }

 private:
  pid_t pid_ = -1;
  std::string dir_, socket_;
};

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
