// The agent interface's protocol: JSON-RPC 2.0 messages of the Model Context
// Protocol, one per line, translated into the commands of the dispatcher. It
// decides nothing about the desktop: every tool call is a command, run the
// way serve runs it, and its outcome is the tool's result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/serve.h"

namespace dunlin {

// Protocol revisions spoken, newest first. A client asking for another one
// is answered with the newest.
inline constexpr std::string_view mcpRevisions[] = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                    "2024-11-05", "2024-10-07"};

// Longest input line read; longer ones are refused unread.
inline constexpr std::size_t mcpMaxLineBytes = 4 << 20;

// JSON-RPC error codes.
enum RpcCode {
  parseError = -32700,
  invalidRequest = -32600,
  methodNotFound = -32601,
  invalidParams = -32602,
  internalError = -32603,
};

// One input line, read: nothing (blank), a message, or the error it earns.
struct Incoming {
  enum class Kind { blank, message, error };
  Kind kind = Kind::blank;
  nlohmann::json message;  // kind message: an object with "jsonrpc" "2.0"
  nlohmann::json reply;    // kind error: the error response to write
};

// Reads one line (terminator removed). `tooLong`: the reader dropped it.
Incoming readIncoming(std::string_view rawLine, bool tooLong);

// Whether the message is a request (it has a method and an id).
bool isRequest(const nlohmann::json& message);

// The request id a cancellation notification names, if it is one.
std::optional<nlohmann::json> cancelledId(const nlohmann::json& message);

class McpSession {
 public:
  explicit McpSession(CommandRunner runCommand) : runCommand_(std::move(runCommand)) {}

  // The response to write for one input, or nullopt (notifications,
  // responses, blank lines).
  std::optional<nlohmann::json> reply(const Incoming& in);

  // The revision agreed by initialize; empty before it.
  const std::string& revision() const { return revision_; }

 private:
  nlohmann::json initialize(const nlohmann::json& id, const nlohmann::json& params);
  nlohmann::json callTool(const nlohmann::json& id, const nlohmann::json& params);

  CommandRunner runCommand_;
  std::string revision_;
};

// A tool call's result from a command's outcome: the outcome as text (and
// as structured content from 2025-06-18 on), each JPEG crop as image
// content, isError when the outcome is not ok.
nlohmann::json toolResult(Outcome outcome, std::string_view revision);

// The line to write for a response; one that cannot be written becomes an
// internal error of the same id.
std::string replyLine(const nlohmann::json& response);

// The "instructions" of the initialize result.
extern const std::string_view mcpInstructions;

}  // namespace dunlin
