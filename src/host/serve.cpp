#include "host/serve.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/dispatch.h"
#include "host/json_line.h"
#include "host/line_reader.h"
#include "host/text.h"

namespace dunlin {

std::optional<std::string> answerLine(std::string_view rawLine, const CommandRunner& runCommand) {
  if (rawLine.size() > static_cast<std::size_t>(INT32_MAX) / 2)
    return std::string(badRequestLine);  // far beyond any request; not worth repairing
  std::string text = repairUtf8(rawLine);
  std::string_view trimmed = trimSpaces(text);
  if (trimmed.empty()) return std::nullopt;

  std::optional<nlohmann::json> request = parseJson(trimmed);
  if (!request || !request->is_object() || request->empty()) return std::string(badRequestLine);
  auto cmd = request->find("cmd");
  if (cmd == request->end() || !cmd->is_string()) return std::string(badRequestLine);

  auto params = request->find("params");
  nlohmann::json paramMap = (params != request->end() && params->is_object())
                                ? std::move(*params)
                                : nlohmann::json::object();
  Outcome outcome = runCommand(cmd->get<std::string>(), std::move(paramMap));
  auto id = request->find("id");
  if (id != request->end()) outcome["id"] = std::move(*id);
  return jsonLine(outcome);
}

void writeLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 1);
  out.append(line);
  out += '\n';
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(0);  // nobody reads the outcomes any more
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void serveLoop(Context& ctx, MainQueue& queue) {
  CommandRunner onMainThread = [&](const std::string& word, nlohmann::json params) {
    Outcome outcome;
    queue.runSync([&] { outcome = handle(ctx, word, std::move(params)); });
    return outcome;
  };
  LineReader reader;
  std::string line;
  while (reader.next(line)) {
    if (std::optional<std::string> answer = answerLine(line, onMainThread)) writeLine(*answer);
  }
  // At once: an abandoned capture may still be running, and nothing of it
  // must run static destructors under it.
  std::_Exit(0);
}

}  // namespace dunlin
