#include "host/mcp_serve.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "base/line_reader.h"
#include "host/dispatch.h"
#include "host/mcp_inbox.h"
#include "host/mcp_session.h"

namespace dunlin {
namespace {

// Shortest time between two progress notifications of one call.
constexpr auto progressEvery = std::chrono::seconds(1);

void answer(McpSession& session, const Incoming& in) {
  if (std::optional<nlohmann::json> response = session.reply(in)) writeLine(replyLine(*response));
}

// Runs the command on the command thread; a wait reports its progress to a
// caller that asked for it, and stops at its next look once cancelled.
Outcome runTool(Context& ctx, MainQueue& queue, const std::string& word, nlohmann::json arguments,
                const CallWatch& watch) {
  Outcome outcome;
  queue.runSync([&] {
    std::int64_t reported = 0;
    auto last = std::chrono::steady_clock::now();
    ctx.onLook = [&](std::int64_t done, std::int64_t total) {
      if (watch.cancelled && watch.cancelled->load()) return false;
      const auto now = std::chrono::steady_clock::now();
      if (!watch.progressToken.is_null() && done > reported && now - last >= progressEvery) {
        writeLine(
            replyLine(progressNotification(watch.progressToken, done, total, watch.revision)));
        reported = done;
        last = now;
      }
      return true;
    };
    outcome = handle(ctx, word, std::move(arguments));
    ctx.onLook = nullptr;
  });
  return outcome;
}

}  // namespace

void mcpLoop(Context& ctx, MainQueue& queue) {
  static Inbox inbox;
  std::thread([] {
    LineReader reader(STDIN_FILENO, mcpMaxLineBytes);
    std::string line;
    for (;;) {
      // Memory running out while a line is read costs that line its answer,
      // not the server its life.
      try {
        const LineReader::Got got = reader.next(line);
        if (got == LineReader::Got::end) break;
        const Dropped dropped = got == LineReader::Got::tooLong  ? Dropped::tooLong
                                : got == LineReader::Got::unheld ? Dropped::unheld
                                                                 : Dropped::none;
        inbox.push(readIncoming(line, dropped));
      } catch (const std::bad_alloc&) {
        std::string().swap(line);
        inbox.push(readIncoming("", Dropped::unheld));
      }
    }
    inbox.close();
  }).detach();

  static McpSession session(
      [&](const std::string& word, nlohmann::json arguments, const CallWatch& watch) {
        return runTool(ctx, queue, word, std::move(arguments), watch);
      },
      [](const nlohmann::json& message) { writeLine(replyLine(message)); });
  // Tool calls one at a time, in order, on a thread of their own; the rest
  // (pings, the tool list, refusals) answered meanwhile.
  std::thread tools([] {
    while (std::optional<Incoming> in = inbox.pop(Inbox::Lane::tools)) answer(session, *in);
  });
  while (std::optional<Incoming> in = inbox.pop(Inbox::Lane::other)) answer(session, *in);
  tools.join();
  // At once, as serve does: an abandoned capture may still be running.
  std::_Exit(0);
}

}  // namespace dunlin
