#include "host/mcp_session.h"

#include <algorithm>

#include "host/json_line.h"
#include "host/mcp_tools.h"
#include "host/text.h"
#include "host/version.h"

namespace dunlin {

const std::string_view mcpInstructions =
    "dunlin reads and operates the reception (chat) window of the seller workbench from "
    "outside, the way assistive technology does. A typical turn: status (is the workbench "
    "there, may this program use it), snapshot with ocr [\"msgs\"] to read the open "
    "conversation and the list, open to switch to a buyer's conversation by nick, send to "
    "reply into it, dismiss when a sheet or notice is in the way. Tools run one at a time, in "
    "the order they are called. Every result carries the command's outcome: \"ok\", and on "
    "failure a \"step\" word that the tool's description explains, with isError true.";

namespace {

using nlohmann::json;

constexpr std::string_view jpegPrefix = "data:image/jpeg;base64,";

json errorResponse(const std::optional<json>& id, int code, std::string message) {
  json r = {{"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", std::move(message)}}}};
  if (id) r["id"] = *id;  // none when the id cannot be told
  return r;
}

json resultResponse(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Incoming refused(const std::optional<json>& id, int code, std::string message) {
  return {Incoming::Kind::error, json(), errorResponse(id, code, std::move(message))};
}

// A request id is a string or an integer.
bool usableId(const json& id) { return id.is_string() || id.is_number_integer(); }

bool knownRevision(std::string_view r) {
  return std::find(std::begin(mcpRevisions), std::end(mcpRevisions), r) != std::end(mcpRevisions);
}

}  // namespace

Incoming readIncoming(std::string_view rawLine, bool tooLong) {
  if (tooLong)
    return refused(std::nullopt, invalidRequest,
                   "line longer than " + std::to_string(mcpMaxLineBytes) + " bytes");
  std::string text = repairUtf8(rawLine);
  std::string_view trimmed = trimSpaces(text);
  if (trimmed.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
  if (nestedTooDeep(trimmed))
    return refused(std::nullopt, invalidRequest,
                   "nested deeper than " + std::to_string(maxNesting) + " levels");
  json m = json::parse(trimmed, nullptr, false);
  if (m.is_discarded()) return refused(std::nullopt, parseError, "not JSON");
  if (m.is_array())
    return refused(std::nullopt, invalidRequest, "batches are not taken: one message per line");
  if (!m.is_object()) return refused(std::nullopt, invalidRequest, "a message is a JSON object");

  auto id = m.find("id");
  std::optional<json> goodId;
  if (id != m.end() && usableId(*id)) goodId = *id;
  auto version = m.find("jsonrpc");
  if (version == m.end() || *version != "2.0")
    return refused(goodId, invalidRequest, "\"jsonrpc\" must be \"2.0\"");
  if (id != m.end() && !goodId)
    return refused(std::nullopt, invalidRequest, "an id is a string or an integer");
  auto method = m.find("method");
  if (method == m.end()) {
    if (goodId && (m.contains("result") || m.contains("error")))
      return {Incoming::Kind::message, std::move(m), json()};  // a response: nothing to answer
    return refused(goodId, invalidRequest, "no \"method\"");
  }
  if (!method->is_string()) return refused(goodId, invalidRequest, "\"method\" must be a string");
  return {Incoming::Kind::message, std::move(m), json()};
}

bool isRequest(const json& message) {
  return message.is_object() && message.contains("method") && message.contains("id");
}

std::optional<json> cancelledId(const json& message) {
  if (!message.is_object() || message.contains("id")) return std::nullopt;
  auto method = message.find("method");
  if (method == message.end() || *method != "notifications/cancelled") return std::nullopt;
  auto params = message.find("params");
  if (params == message.end() || !params->is_object()) return std::nullopt;
  auto id = params->find("requestId");
  if (id == params->end() || !usableId(*id)) return std::nullopt;
  return *id;
}

std::optional<json> McpSession::reply(const Incoming& in) {
  if (in.kind == Incoming::Kind::blank) return std::nullopt;
  if (in.kind == Incoming::Kind::error) return in.reply;
  const json& m = in.message;
  if (!isRequest(m)) return std::nullopt;  // notifications and responses get no answer
  const json& id = m["id"];
  const std::string& method = m["method"].get_ref<const std::string&>();
  json params = json::object();
  if (auto p = m.find("params"); p != m.end()) {
    if (!p->is_object()) return errorResponse(id, invalidParams, "\"params\" must be an object");
    params = *p;
  }

  if (method == "ping") return resultResponse(id, json::object());
  const bool known = method == "initialize" || method == "tools/list" || method == "tools/call";
  if (!known) return errorResponse(id, methodNotFound, "no method \"" + method + "\"");
  if (method == "initialize") {
    if (!revision_.empty()) return errorResponse(id, invalidRequest, "already initialized");
    return initialize(id, params);
  }
  if (revision_.empty()) return errorResponse(id, invalidRequest, "initialize first");
  if (method == "tools/list") {
    if (params.contains("cursor"))
      return errorResponse(id, invalidParams, "no such cursor: the list comes in one page");
    return resultResponse(id, {{"tools", toolList(revision_)}});
  }
  return callTool(id, params);
}

json McpSession::initialize(const json& id, const json& params) {
  auto asked = params.find("protocolVersion");
  if (asked == params.end() || !asked->is_string())
    return errorResponse(id, invalidParams, "\"protocolVersion\" must be a string");
  const std::string& wanted = asked->get_ref<const std::string&>();
  revision_ = knownRevision(wanted) ? wanted : std::string(mcpRevisions[0]);
  json server = {{"name", toolName}, {"version", toolVersion}};
  if (revision_ >= "2025-06-18") server["title"] = "dunlin: the seller workbench's chat window";
  return resultResponse(id, {{"protocolVersion", revision_},
                             {"capabilities", {{"tools", {{"listChanged", false}}}}},
                             {"serverInfo", std::move(server)},
                             {"instructions", mcpInstructions}});
}

json McpSession::callTool(const json& id, const json& params) {
  auto name = params.find("name");
  if (name == params.end() || !name->is_string())
    return errorResponse(id, invalidParams, "\"name\" must be a string");
  const ToolEntry* tool = findTool(name->get_ref<const std::string&>());
  if (!tool)
    return errorResponse(id, invalidParams, "no tool \"" + name->get<std::string>() + "\"");
  json arguments = json::object();
  if (auto a = params.find("arguments"); a != params.end() && !a->is_null()) {
    if (!a->is_object()) return errorResponse(id, invalidParams, "\"arguments\" must be an object");
    arguments = *a;
  }
  return resultResponse(
      id, toolResult(runCommand_(std::string(tool->word), std::move(arguments)), revision_));
}

json toolResult(Outcome outcome, std::string_view revision) {
  json content = json::array({{{"type", "text"}, {"text", ""}}});
  if (auto crops = outcome.find("crops"); crops != outcome.end() && crops->is_array()) {
    for (json& crop : *crops) {
      if (crop.is_string() && crop.get_ref<const std::string&>().starts_with(jpegPrefix)) {
        content.push_back({{"type", "image"},
                           {"mimeType", "image/jpeg"},
                           {"data", crop.get_ref<const std::string&>().substr(jpegPrefix.size())}});
        crop = content.size() - 1;
      } else {
        crop = nullptr;
      }
    }
  }
  std::string text = jsonLine(outcome);
  if (text == badOutputLine) outcome = json::parse(badOutputLine);
  content[0]["text"] = std::move(text);
  auto okKey = outcome.find("ok");
  const bool ok = okKey != outcome.end() && okKey->is_boolean() && okKey->get<bool>();
  json result = {{"content", std::move(content)}, {"isError", !ok}};
  if (revision >= "2025-06-18") result["structuredContent"] = std::move(outcome);
  return result;
}

std::string replyLine(const json& response) {
  try {
    return response.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    std::optional<json> id;
    if (auto it = response.find("id"); it != response.end()) id = *it;
    return errorResponse(id, internalError, "the answer could not be written").dump();
  }
}

}  // namespace dunlin
