// `dunlin mcp` against dunlin-sim, driven by the official MCP TypeScript SDK's
// client (tests/mcp/client_test.mjs), and the event log read afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "sim/desktop.h"
#include "support/process.h"
#include "support/serial.h"
#include "support/sim_session.h"

namespace dunlin {
namespace {

using nlohmann::json;
using testing::runProcess;
using testing::SimSession;

const std::string clientDir = DUNLIN_SOURCE_DIR "/tests/mcp";

TEST(McpProcess, TheOfficialClientDrivesTheServer) {
  // A skip leaves the test at once, so neither the serial section nor the simulator is started on
  // a machine that lacks the tools.
  if (runProcess({"/usr/bin/env", "node", "--version"}).status != 0)
    GTEST_SKIP() << "Node.js is missing, so the MCP client test cannot run: install Debian's "
                    "nodejs and npm (scripts/setup.sh does)";
  if (::access((clientDir + "/node_modules/@modelcontextprotocol/sdk/package.json").c_str(),
               R_OK) != 0)
    GTEST_SKIP() << "the MCP SDK is not installed: run scripts/setup.sh (npm ci in tests/mcp)";

  testing::SerialSection serial;
  SimSession sim(sim::defaultScene());
  // The text mixes Chinese, spaces and a slash, so the last check also shows that escaping on the
  // way to the desktop is fully undone.
  const std::string nick = "快乐的橙子", text = "您好，已经为您发货了 / MCP";
  std::map<std::string, std::string> env = sim.env();
  // The client script gets the binary, the nick and the text through its environment, which also
  // holds the simulator's settings.
  env["DUNLIN_BIN"] = DUNLIN_BIN;
  env["MCP_NICK"] = nick;
  env["MCP_TEXT"] = text;
  auto r = runProcess({"/usr/bin/env", "node", clientDir + "/client_test.mjs"}, "", env, 600);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The exit status alone would not show a step that never ran, so each must have printed its own
  // "ok" line. The line feed in the search matters: without it "a cancelled wait" would also be
  // found in "a cancelled waiting request is dropped".
  for (const char* step : {"initialize",
                           "list tools and validate their schemas",
                           "status",
                           "snapshot with a crop",
                           "open and send",
                           "failing send",
                           "wrong-typed arguments",
                           "a long wait with progress, and a ping while it runs",
                           "a cancelled wait",
                           "a 2026-07-28 session without initialize",
                           "a wait as a task",
                           "a request before initialize",
                           "bad input: not JSON",
                           "a batch before 2025-06-18",
                           "a cancelled running wait gets no answer",
                           "bad input: a batch",
                           "bad input: nested too deep",
                           "bad input: over-long",
                           "a cancelled waiting request is dropped",
                           "end of input ends the server"})
    EXPECT_NE(r.out.find(std::string("ok ") + step + "\n"), std::string::npos) << step << "\n"
                                                                               << r.out;

  // Exactly one delivery, into the conversation named, with the text given.
  std::vector<json> sent = sim.events("sent");
  // Stops here unless there is exactly one event, as the lines below read sent[0]. The client's
  // steps include a failing send, which must therefore leave no event of its own.
  ASSERT_EQ(sent.size(), 1u) << json(sent).dump();
  EXPECT_EQ(sent[0]["nick"], nick);
  EXPECT_EQ(sent[0]["text"], text);
}

}  // namespace
}  // namespace dunlin
