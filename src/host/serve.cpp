#include "host/serve.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>

#include "base/json_line.h"
#include "base/line_reader.h"
#include "base/text.h"
#include "commands/interruption.h"
#include "host/dispatch.h"
#include "host/raw_member.h"

namespace dunlin {

std::optional<std::string> answerLine(std::string_view rawLine, const CommandRunner& runCommand) {
  if (rawLine.size() > static_cast<std::size_t>(INT32_MAX) / 2)
    return std::string(badRequestLine);  // far beyond any request; not worth repairing
  std::string text = repairUtf8(rawLine);
  // Without a byte-order mark, so that the id's own text is found below.
  std::string_view trimmed = trimSpaces(withoutBom(text));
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
  if (id == request->end()) return jsonLine(outcome);
  const bool number = id->is_number();
  outcome["id"] = std::move(*id);
  std::string line = jsonLine(outcome);
  // A number goes back as it was written, whatever its size or sign.
  if (number && line != badOutputLine)
    if (std::optional<Span> raw = rawMember(trimmed, "id"))
      return withRawMember(std::move(line), "id", trimmed.substr(raw->at, raw->size));
  return line;
}

void writeLine(std::string_view line) {
  // Lines may come from several threads (the agent interface answers a ping
  // while a tool call's progress is reported); each goes out whole.
  static std::mutex writing;
  std::lock_guard lock(writing);
  // Gathered from the line and its terminator: nothing to allocate, however
  // large the line.
  char lf = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&lf, 1}};
  iovec* next = parts;
  int count = 2;
  while (count > 0) {
    ssize_t n = ::writev(STDOUT_FILENO, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Output that another process made non-blocking: a full pipe is a slow
      // reader, not a gone one.
      pollfd out = {STDOUT_FILENO, POLLOUT, 0};
      ::poll(&out, 1, -1);
      continue;
    }
    if (n <= 0) std::_Exit(0);  // nobody reads the outcomes any more
    auto done = static_cast<std::size_t>(n);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

void serveLoop(Context& ctx, MainQueue& queue) {
  CommandRunner onMainThread = [&](const std::string& word, nlohmann::json params) {
    Outcome outcome;
    queue.runSync([&] { outcome = handle(ctx, word, std::move(params)); });
    return outcome;
  };
  LineReader reader(STDIN_FILENO);
  std::string line;
  for (;;) {
    std::optional<std::string> answer;
    // Memory running out while a line is read or answered costs that line
    // its answer, not the worker its life.
    try {
      const LineReader::Got got = reader.next(line);
      if (got == LineReader::Got::end) break;
      answer = got == LineReader::Got::line ? answerLine(line, onMainThread)
                                            : std::string(badRequestLine);
    } catch (const std::bad_alloc&) {
      std::string().swap(line);
      answer = std::string(badRequestLine);
    }
    if (answer) writeLine(*answer);
    // A signal that came during a command ends the worker once its outcome is out.
    commands::endIfInterrupted();
  }
  // At once: an abandoned capture may still be running, and nothing of it
  // must run static destructors under it.
  std::_Exit(0);
}

}  // namespace dunlin
