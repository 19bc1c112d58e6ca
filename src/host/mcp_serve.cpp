#include "host/mcp_serve.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "host/dispatch.h"
#include "host/line_reader.h"
#include "host/mcp_inbox.h"
#include "host/mcp_session.h"

namespace dunlin {

void mcpLoop(Context& ctx, MainQueue& queue) {
  // Enough read-ahead for any client's burst; a flood waits at the pipe.
  static Inbox inbox(1024);
  std::thread([] {
    LineReader reader(STDIN_FILENO, mcpMaxLineBytes);
    std::string line;
    for (LineReader::Got got; (got = reader.next(line)) != LineReader::Got::end;)
      inbox.push(readIncoming(line, got == LineReader::Got::tooLong));
    inbox.close();
  }).detach();

  McpSession session([&](const std::string& word, nlohmann::json params) {
    Outcome outcome;
    queue.runSync([&] { outcome = handle(ctx, word, std::move(params)); });
    return outcome;
  });
  while (std::optional<Incoming> in = inbox.pop())
    if (std::optional<nlohmann::json> response = session.reply(*in))
      writeLine(replyLine(*response));
  // At once, as serve does: an abandoned capture may still be running.
  std::_Exit(0);
}

}  // namespace dunlin
