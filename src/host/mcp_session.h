// The agent interface's protocol: JSON-RPC 2.0 messages of the Model Context
// Protocol, one per line, translated into the commands of the dispatcher. It
// decides nothing about the desktop: every tool call is a command, run the
// way serve runs it, and its outcome is the tool's result.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/serve.h"

namespace dunlin {

// Protocol revisions agreed by initialize, newest first. A client asking
// for another one is answered with the newest.
inline constexpr std::string_view mcpRevisions[] = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                    "2024-11-05", "2024-10-07"};

// The stateless revision: no initialize; every request names its revision,
// the client and its capabilities under these keys of its "_meta".
inline constexpr std::string_view statelessRevision = "2026-07-28";
inline constexpr std::string_view metaRevisionKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view metaCapabilitiesKey =
    "io.modelcontextprotocol/clientCapabilities";

// Longest input line read; longer ones are refused unread.
inline constexpr std::size_t mcpMaxLineBytes = 4 << 20;

// JSON-RPC error codes.
enum RpcCode {
  parseError = -32700,
  invalidRequest = -32600,
  methodNotFound = -32601,
  invalidParams = -32602,
  internalError = -32603,
  unsupportedRevision = -32022,  // a stateless request's revision is not spoken
  // Too much is waiting already: the request was not kept. Outside the
  // range the protocol reserves.
  busy = -31000,
};

// One message, or each of a batch, read: nothing (blank), a message, a batch,
// or the error it earns.
struct Incoming {
  enum class Kind { blank, message, batch, error };
  Kind kind = Kind::blank;
  nlohmann::json message;       // kind message: an object with "jsonrpc" "2.0"
  std::vector<Incoming> batch;  // kind batch: its members, each read as a message
  // Kind error: the error, and the id to answer it with when one was told.
  int code = 0;
  std::string text;
  std::optional<nlohmann::json> id;
  // A tools/call request's: set once its caller cancels it.
  std::shared_ptr<std::atomic<bool>> cancelled;
};

// Why the reader dropped a line unread.
enum class Dropped { none, tooLong, unheld };

// Reads one line (terminator removed).
Incoming readIncoming(std::string_view rawLine, Dropped dropped = Dropped::none);

// The error a message earns, in place of the message (its id kept).
Incoming refusal(const Incoming& in, int code, std::string text);

// Whether the message is a request (it has a method and an id).
bool isRequest(const nlohmann::json& message);

// The request id a cancellation notification names, if it is one.
std::optional<nlohmann::json> cancelledId(const nlohmann::json& message);

// Whether the message is a tools/call or initialize request, or a batch
// holding one: the work that runs commands, one at a time and in order,
// apart from everything else.
bool isToolWork(const Incoming& in);

// How the caller of one tool call follows it.
struct CallWatch {
  std::string revision;
  nlohmann::json progressToken;  // null when no progress was asked for
  std::shared_ptr<std::atomic<bool>> cancelled;
};

// Runs a tool's command and gives its outcome.
using ToolRunner = std::function<Outcome(const std::string& word, nlohmann::json arguments,
                                         const CallWatch& watch)>;

// The outcome of a command that stopped because its call was cancelled: it
// is not answered.
inline constexpr std::string_view cancelledStep = "cancelled";

// Safe to use from several threads at once: tool work on one, everything
// else on another.
// Writes a message at once, before the reply being made is complete.
using EarlyWriter = std::function<void(const nlohmann::json& message)>;

// The tasks extension of the stateless revision: a wait may run as a task.
inline constexpr std::string_view tasksExtension = "io.modelcontextprotocol/tasks";

class McpSession {
 public:
  // Without `writeEarly`, no call is ever made a task.
  explicit McpSession(ToolRunner runTool, EarlyWriter writeEarly = nullptr)
      : runTool_(std::move(runTool)), writeEarly_(std::move(writeEarly)) {}

  // The response to write for one input (an array for a batch), or nullopt
  // (notifications, responses, blank lines, a cancelled call).
  std::optional<nlohmann::json> reply(const Incoming& in);

  // The revision agreed by initialize; empty before it.
  std::string revision() const;

 private:
  std::optional<nlohmann::json> replyToMessage(const Incoming& in, const std::string& agreed);
  std::optional<nlohmann::json> replyStateless(const Incoming& in, const nlohmann::json& params);
  nlohmann::json initialize(const nlohmann::json& id, const nlohmann::json& params);
  std::optional<nlohmann::json> callTool(const Incoming& in, const nlohmann::json& params,
                                         const std::string& revision, bool asTask = false);
  nlohmann::json taskRequest(const nlohmann::json& id, const std::string& method,
                             const nlohmann::json& params);

  // A wait run as a task, from its creation until some time after its end.
  struct Task {
    std::string status = "working";  // then completed or cancelled
    std::string createdAt, lastUpdatedAt;
    nlohmann::json result;  // once completed
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::int64_t pollIntervalMs = 1000;
  };
  nlohmann::json taskState(const std::string& taskId, const Task& task) const;

  ToolRunner runTool_;
  EarlyWriter writeEarly_;
  mutable std::mutex mutex_;
  std::string revision_;                // under mutex_
  std::map<std::string, Task> tasks_;   // under mutex_
  std::vector<std::string> taskOrder_;  // under mutex_, oldest first
  std::uint64_t tasksMade_ = 0;         // under mutex_
};

// A tool call's result from a command's outcome: the outcome as text (and
// as structured content from 2025-06-18 on), each JPEG crop as image
// content, isError when the outcome is not ok.
nlohmann::json toolResult(Outcome outcome, std::string_view revision);

// The notification that a call with this progress token has come so far.
nlohmann::json progressNotification(const nlohmann::json& token, std::int64_t progress,
                                    std::int64_t total, std::string_view revision);

// The line to write for a response; one that cannot be written becomes an
// internal error of the same id.
std::string replyLine(const nlohmann::json& response);

// The "instructions" of the initialize result.
extern const std::string_view mcpInstructions;

}  // namespace dunlin
