// The dunlin binary's standard streams at their limits: one-shot input that
// never ends, an output pipe made non-blocking by the reader, and the agent
// interface flooded with large lines behind a running wait under an
// address-space limit. Each ends with every request answered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "host/mcp_inbox.h"
#include "sim/desktop.h"
#include "support/child.h"
#include "support/process.h"
#include "support/sim_session.h"

namespace dunlin {
namespace {

using nlohmann::json;
using testing::runProcess;

const std::map<std::string, std::string> noDesktop = {{"DUNLIN_DESKTOP", "/nonexistent/sock"}};

TEST(StreamLimits, OneShotInputThatNeverEndsIsCutAndRefused) {
  auto r = runProcess({"/bin/sh", "-c", DUNLIN_BIN " blocks-file </dev/zero"}, "", noDesktop, 60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out), json({{"ok", false}, {"step", "bad-request"}}));
}

TEST(StreamLimits, ANonBlockingOutputPipeThatFillsLosesNoAnswer) {
  const int requests = 2000;
  std::string input;
  for (int i = 0; i < requests; ++i)
    input += R"({"cmd":"status","id":)" + std::to_string(i) + "}\n";
  char inPath[] = "/tmp/dunlin-nonblock-XXXXXX";
  const int inFd = ::mkstemp(inPath);
  ASSERT_GE(inFd, 0);
  ASSERT_EQ(::write(inFd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::lseek(inFd, 0, SEEK_SET);
  ::unlink(inPath);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK);
    ::dup2(inFd, 0);
    ::dup2(out[1], 1);
    ::setenv("DUNLIN_DESKTOP", "/nonexistent/sock", 1);
    ::execl(DUNLIN_BIN, DUNLIN_BIN, "serve", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(inFd);
  ::close(out[1]);
  // A reader that comes late: the pipe fills long before.
  ::usleep(1'000'000);
  std::string got;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  ::close(out[0]);
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> answers = testing::lines(got);
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(requests));
  EXPECT_EQ(json::parse(answers.back())["id"], requests - 1);
}

std::size_t highWaterKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

// The sanitizers reserve terabytes of address space and inflate memory: there
// the flood runs without the limit, and its memory is not judged.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(StreamLimits, AFloodBehindARunningWaitIsAnsweredOrRefusedWithinTheInboxBound) {
  const std::string limited = sanitized ? "" : "ulimit -v 2000000 && ";
  testing::SimSession sim(sim::defaultScene());
  std::map<std::string, std::string> env = sim.env();
  testing::Child mcp({"/bin/sh", "-c", limited + "exec " DUNLIN_BIN " mcp"}, env);
  auto request = [](const std::string& id, const std::string& method, const json& params) {
    return json({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}).dump();
  };
  ASSERT_TRUE(mcp.ask(request("init", "initialize", {{"protocolVersion", "2025-11-25"}})));
  const std::size_t idleKb = highWaterKb(mcp.pid());
  mcp.send(request("wait", "tools/call",
                   {{"name", "wait"}, {"arguments", {{"timeoutMs", 600000}, {"intervalMs", 50}}}}));
  // Lines of many small values (about 10 MB each once parsed) and lines of
  // one long string, each within the line limit.
  const std::size_t flood = 40;
  for (std::size_t i = 0; i < flood; ++i) {
    json pad = i % 2 ? json(std::string(4'000'000, 'x')) : json(std::vector<int>(150'000, 7));
    mcp.send(request("f" + std::to_string(i), "tools/call",
                     {{"name", "status"}, {"arguments", {{"pad", pad}}}}));
  }
  mcp.send(request("ping", "ping", json::object()));
  std::map<std::string, json> answers;
  // The id of the next answer, kept; "" when none comes.
  auto readOne = [&]() -> std::string {
    std::optional<std::string> line = mcp.readLine(120);
    if (!line) return "";
    json a = json::parse(*line);
    answers[a["id"]] = a;
    return a["id"];
  };
  auto readUntil = [&](const std::string& id) {
    for (std::string got; (got = readOne()) != id;) ASSERT_NE(got, "") << answers.size();
  };
  // The calls kept wait behind the wait; only refusals come before the ping.
  readUntil("ping");
  for (const auto& [id, a] : answers) EXPECT_TRUE(id == "ping" || a.contains("error")) << id;
  // Cancelled, the wait ends unanswered, and the calls kept run.
  mcp.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"wait"}})");
  while (answers.size() < flood + 1) ASSERT_NE(readOne(), "") << answers.size();
  mcp.send(request("end", "ping", json::object()));
  readUntil("end");
  EXPECT_FALSE(answers.contains("wait"));
  std::size_t refused = 0;
  for (std::size_t i = 0; i < flood; ++i) {
    const json& a = answers["f" + std::to_string(i)];
    if (a.contains("error")) {
      EXPECT_EQ(a["error"]["code"], busy);
      ++refused;
    } else {
      EXPECT_EQ(a["result"]["structuredContent"]["ok"], true);
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, flood);
  if (!sanitized) {
    EXPECT_LT(highWaterKb(mcp.pid()), idleKb + 200 * 1024) << "idle " << idleKb << " kB";
  }
  EXPECT_EQ(mcp.finish(), 0);
}

}  // namespace
}  // namespace dunlin
