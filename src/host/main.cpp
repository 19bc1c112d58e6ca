// dunlin: reads and operates the workbench's reception window from outside.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "backends/backend.h"
#include "base/json_line.h"
#include "base/line_reader.h"
#include "base/std_streams.h"
#include "commands/capture_lock.h"
#include "commands/interruption.h"
#include "commands/state.h"
#include "host/dispatch.h"
#include "host/main_queue.h"
#include "host/mcp_serve.h"
#include "host/mcp_tools.h"
#include "host/serve.h"
#include "host/usage.h"
#include "host/version.h"

namespace {

// Standard input to its end, or its first maxServeLineBytes + 1 bytes: one
// byte past the limit tells the command the input was too long, and nothing
// more is read (standard input may never end).
std::string readAllInput() {
  std::string all;
  char buf[1 << 16];
  while (all.size() <= dunlin::maxServeLineBytes) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buf,
               std::min(static_cast<std::size_t>(n), dunlin::maxServeLineBytes + 1 - all.size()));
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dunlin;
  openMissingStdStreams();
  // Words of the tool itself, answered before any desktop is looked at.
  const std::string word = argc < 2 ? "" : argv[1];
  if (word == "--help" || word == "-h" || word == "help") {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (word == "--version") {
    writeLine(jsonLine({{"name", toolName}, {"ok", true}, {"version", toolVersion}}));
    return 0;
  }
  if (word == "mcp" && argc > 2 && std::string(argv[2]) == "--tools-doc") {
    std::fputs(toolsDoc().c_str(), stdout);
    return 0;
  }

  State state = initialState(argc < 2 ? "status" : argv[1]);
  std::unique_ptr<Platform> desktop = openDesktop();
  Context ctx{*desktop, state, readAllInput};

  if (state.cmd != "serve" && state.cmd != "mcp") {
    writeLine(jsonLine(handle(ctx, state.cmd, std::nullopt)));
    commands::endIfInterrupted();
    // At once: an abandoned capture may still be running, and nothing of it
    // must run static destructors under it.
    std::_Exit(0);
  }

  state.serveMode = true;
  state.lifeLock = tryCaptureLock(state.captureLockPath);
  std::signal(SIGPIPE, SIG_DFL);
  MainQueue queue;
  if (state.cmd == "mcp")
    std::thread([&] { mcpLoop(ctx, queue); }).detach();
  else
    std::thread([&] { serveLoop(ctx, queue); }).detach();
  queue.runForever();
}
