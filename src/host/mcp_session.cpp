#include "host/mcp_session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/json_line.h"
#include "base/text.h"
#include "host/mcp_tools.h"
#include "host/param_check.h"
#include "host/version.h"

namespace dunlin {

const std::string_view mcpInstructions =
    "dunlin reads and operates the reception (chat) window of the seller workbench from "
    "outside, the way assistive technology does. A typical turn: status (is the workbench "
    "there, may this program use it), snapshot with messages true to read the open "
    "conversation message by message with who wrote each (side: buyer, seller or "
    "workbench), open to switch to a buyer's conversation by nick (it presses keys and can "
    "take up to about 28 s in a long list), send to reply into it, dismiss when a sheet or "
    "notice is in the way. To learn of new messages, call wait and pass each outcome's mark "
    "as since to the next wait, rather than calling snapshot again and again. Tool calls run "
    "one at a time, in the order they are called; pings, the tool list and cancellations are "
    "answered meanwhile. A wait lasts up to its timeoutMs: give the call a progress token "
    "(progress comes every second) or a request time-out longer than timeoutMs. Every "
    "result carries the command's outcome: \"ok\", and on failure a \"step\" word that the "
    "tool's description explains, with isError true.";

namespace {

using nlohmann::json;

constexpr std::string_view jpegPrefix = "data:image/jpeg;base64,";
constexpr std::string_view serverTitle = "dunlin: the seller workbench's chat window";
// How long a client may keep the tool list and the discovery result: they
// never change while the server runs.
constexpr std::int64_t listTtlMs = 3'600'000;

// An error whose id could not be told: revisions before 2025-11-25 give it
// id null, later ones no id at all (as before initialize, where the revision
// is not known yet and the newest one's form is used).
json errorResponse(const std::optional<json>& id, int code, std::string message,
                   std::string_view revision = {}) {
  json r = {{"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", std::move(message)}}}};
  if (id)
    r["id"] = *id;
  else if (!revision.empty() && revision < "2025-11-25")
    r["id"] = nullptr;
  return r;
}

json resultResponse(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// Tasks kept for tasks/get, the newest ones; older ones are forgotten.
constexpr std::size_t maxTasksKept = 64;

// The time now in UTC, as ISO 8601 with milliseconds.
std::string utcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", text, static_cast<int>(ms));
  return out;
}

Incoming refused(const std::optional<json>& id, int code, std::string message) {
  Incoming in;
  in.kind = Incoming::Kind::error;
  in.code = code;
  in.text = std::move(message);
  in.id = id;
  return in;
}

// A request id is a string or an integer. An integer may be written as a
// number with a zero fraction or an exponent (1.0, 1e2): it is answered as
// the integer it is.
std::optional<json> usableId(const json& id) {
  if (id.is_string() || id.is_number_integer()) return id;
  if (!id.is_number_float()) return std::nullopt;
  const double d = id.get<double>();
  if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  if (d >= -9.2e18 && d <= 9.2e18) return json(static_cast<std::int64_t>(d));
  return id;
}

bool knownRevision(std::string_view r) {
  return std::find(std::begin(mcpRevisions), std::end(mcpRevisions), r) != std::end(mcpRevisions);
}

// One message of a line or of a batch.
Incoming readMessage(json m) {
  if (!m.is_object()) return refused(std::nullopt, invalidRequest, "a message is a JSON object");
  auto id = m.find("id");
  std::optional<json> goodId;
  if (id != m.end()) goodId = usableId(*id);
  auto version = m.find("jsonrpc");
  if (version == m.end() || *version != "2.0")
    return refused(goodId, invalidRequest, "\"jsonrpc\" must be \"2.0\"");
  if (id != m.end() && !goodId)
    return refused(std::nullopt, invalidRequest, "an id is a string or an integer");
  if (goodId) *id = *goodId;
  auto method = m.find("method");
  Incoming in;
  in.kind = Incoming::Kind::message;
  if (method == m.end()) {
    if (goodId && (m.contains("result") || m.contains("error"))) {
      in.message = std::move(m);  // a response: nothing to answer
      return in;
    }
    return refused(goodId, invalidRequest, "no \"method\"");
  }
  if (!method->is_string()) return refused(goodId, invalidRequest, "\"method\" must be a string");
  if (goodId && *method == "tools/call") in.cancelled = std::make_shared<std::atomic<bool>>(false);
  in.message = std::move(m);
  return in;
}

// A tool call, or the initialize that the calls after it rely on (a client
// may send them without waiting for its answer).
bool isToolCall(const Incoming& in) {
  return in.kind == Incoming::Kind::message && isRequest(in.message) &&
         (in.message["method"] == "tools/call" || in.message["method"] == "initialize");
}

// Revisions that take a JSON array of messages as one batch.
bool takesBatches(std::string_view revision) {
  return !revision.empty() && revision < "2025-06-18";
}

}  // namespace

Incoming readIncoming(std::string_view rawLine, Dropped dropped) {
  if (dropped == Dropped::tooLong)
    return refused(std::nullopt, invalidRequest,
                   "line longer than " + std::to_string(mcpMaxLineBytes) + " bytes");
  if (dropped == Dropped::unheld)
    return refused(std::nullopt, internalError, "the line could not be held in memory");
  std::string text = repairUtf8(rawLine);
  std::string_view trimmed = trimSpaces(withoutBom(text));
  if (trimmed.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
  ParsedJson parsed = parseJsonText(trimmed);
  switch (parsed.fault) {
    case JsonFault::none:
      break;
    case JsonFault::syntax:
      return refused(std::nullopt, parseError, "not JSON");
    case JsonFault::tooDeep:
      return refused(std::nullopt, invalidRequest,
                     "nested deeper than " + std::to_string(maxNesting) + " levels");
    case JsonFault::tooManyValues:
      return refused(std::nullopt, invalidRequest,
                     "more than " + std::to_string(maxValues) + " values");
  }
  json& m = parsed.value;
  if (!m.is_array()) return readMessage(std::move(m));
  if (m.empty()) return refused(std::nullopt, invalidRequest, "an empty batch");
  Incoming batch;
  batch.kind = Incoming::Kind::batch;
  for (json& member : m) batch.batch.push_back(readMessage(std::move(member)));
  return batch;
}

Incoming refusal(const Incoming& in, int code, std::string text) {
  std::optional<json> id;
  if (in.kind == Incoming::Kind::message && in.message.contains("id")) id = in.message["id"];
  return refused(id, code, std::move(text));
}

bool isRequest(const json& message) {
  return message.is_object() && message.contains("method") && message.contains("id");
}

bool isToolWork(const Incoming& in) {
  if (in.kind == Incoming::Kind::batch)
    return std::any_of(in.batch.begin(), in.batch.end(), isToolCall);
  return isToolCall(in);
}

std::optional<json> cancelledId(const json& message) {
  if (!message.is_object() || message.contains("id")) return std::nullopt;
  auto method = message.find("method");
  if (method == message.end() || *method != "notifications/cancelled") return std::nullopt;
  auto params = message.find("params");
  if (params == message.end() || !params->is_object()) return std::nullopt;
  auto id = params->find("requestId");
  if (id == params->end()) return std::nullopt;
  return usableId(*id);
}

std::string McpSession::revision() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

std::optional<json> McpSession::reply(const Incoming& in) {
  const std::string agreed = revision();
  if (in.kind != Incoming::Kind::batch) return replyToMessage(in, agreed);
  if (!takesBatches(agreed))
    return errorResponse(std::nullopt, invalidRequest,
                         "batches are not taken: one message per line", agreed);
  json answers = json::array();
  for (const Incoming& member : in.batch)
    if (std::optional<json> answer = replyToMessage(member, agreed))
      answers.push_back(std::move(*answer));
  if (answers.empty()) return std::nullopt;  // notifications alone
  return answers;
}

std::optional<json> McpSession::replyToMessage(const Incoming& in, const std::string& agreed) {
  if (in.kind == Incoming::Kind::blank) return std::nullopt;
  if (in.kind == Incoming::Kind::error) return errorResponse(in.id, in.code, in.text, agreed);
  const json& m = in.message;
  if (!isRequest(m)) return std::nullopt;  // notifications and responses get no answer
  const json& id = m["id"];
  const std::string& method = m["method"].get_ref<const std::string&>();
  json params = json::object();
  if (auto p = m.find("params"); p != m.end()) {
    if (!p->is_object()) return errorResponse(id, invalidParams, "\"params\" must be an object");
    params = *p;
  }

  if (auto meta = params.find("_meta");
      meta != params.end() && meta->is_object() && meta->contains(metaRevisionKey))
    return replyStateless(in, params);
  if (method == "ping") return resultResponse(id, json::object());
  const bool known = method == "initialize" || method == "tools/list" || method == "tools/call";
  if (!known) return errorResponse(id, methodNotFound, "no method \"" + method + "\"");
  if (method == "initialize") {
    std::lock_guard lock(mutex_);
    if (!revision_.empty()) return errorResponse(id, invalidRequest, "already initialized");
    return initialize(id, params);
  }
  if (agreed.empty()) return errorResponse(id, invalidRequest, "initialize first");
  if (method == "tools/list") {
    if (params.contains("cursor"))
      return errorResponse(id, invalidParams, "no such cursor: the list comes in one page");
    return resultResponse(id, {{"tools", toolList(agreed)}});
  }
  return callTool(in, params, agreed);
}

std::optional<json> McpSession::replyStateless(const Incoming& in, const json& params) {
  const json& id = in.message["id"];
  const std::string& method = in.message["method"].get_ref<const std::string&>();
  const json& meta = params["_meta"];
  const json& asked = meta[metaRevisionKey];
  if (!asked.is_string() || asked != statelessRevision) {
    json supported = json::array({statelessRevision});
    for (std::string_view r : mcpRevisions) supported.push_back(r);
    json r = errorResponse(id, unsupportedRevision, "Unsupported protocol version");
    r["error"]["data"] = {{"supported", std::move(supported)}, {"requested", asked}};
    return r;
  }
  const std::string revision(statelessRevision);
  if (auto caps = meta.find(metaCapabilitiesKey); caps == meta.end() || !caps->is_object())
    return errorResponse(
        id, invalidParams,
        "\"_meta\" must hold \"" + std::string(metaCapabilitiesKey) + "\", an object");
  // Every result of this revision says what kind it is.
  auto complete = [](std::optional<json> r) {
    if (r && r->contains("result")) (*r)["result"]["resultType"] = "complete";
    return r;
  };
  if (method == "server/discover") {
    json supported = json::array({statelessRevision});
    for (std::string_view r : mcpRevisions) supported.push_back(r);
    return complete(resultResponse(
        id, {{"supportedVersions", std::move(supported)},
             {"capabilities", writeEarly_ ? json{{"tools", {{"listChanged", false}}},
                                                 {"extensions", {{tasksExtension, json::object()}}}}
                                          : json{{"tools", {{"listChanged", false}}}}},
             {"_meta",
              {{"io.modelcontextprotocol/serverInfo",
                {{"name", toolName}, {"version", toolVersion}, {"title", serverTitle}}}}},
             {"instructions", mcpInstructions},
             {"ttlMs", listTtlMs},
             {"cacheScope", "public"}}));
  }
  if (method == "tools/list") {
    if (params.contains("cursor"))
      return errorResponse(id, invalidParams, "no such cursor: the list comes in one page");
    return complete(resultResponse(
        id, {{"tools", toolList(revision)}, {"ttlMs", listTtlMs}, {"cacheScope", "public"}}));
  }
  if (method == "tools/call") {
    // A wait can last minutes: run as a task for a client that takes them.
    const json& caps = meta[metaCapabilitiesKey];
    auto ext = caps.find("extensions");
    const bool takesTasks = writeEarly_ && ext != caps.end() && ext->is_object() &&
                            ext->contains(tasksExtension) && params.value("name", json()) == "wait";
    return complete(callTool(in, params, revision, takesTasks));
  }
  if (method.starts_with("tasks/") && writeEarly_) return taskRequest(id, method, params);
  return errorResponse(id, methodNotFound, "no method \"" + method + "\" in " + revision);
}

json McpSession::initialize(const json& id, const json& params) {
  auto asked = params.find("protocolVersion");
  if (asked == params.end() || !asked->is_string())
    return errorResponse(id, invalidParams, "\"protocolVersion\" must be a string");
  const std::string& wanted = asked->get_ref<const std::string&>();
  revision_ = knownRevision(wanted) ? wanted : std::string(mcpRevisions[0]);
  json server = {{"name", toolName}, {"version", toolVersion}};
  if (revision_ >= "2025-06-18") server["title"] = serverTitle;
  return resultResponse(id, {{"protocolVersion", revision_},
                             {"capabilities", {{"tools", {{"listChanged", false}}}}},
                             {"serverInfo", std::move(server)},
                             {"instructions", mcpInstructions}});
}

std::optional<json> McpSession::callTool(const Incoming& in, const json& params,
                                         const std::string& revision, bool asTask) {
  const json& id = in.message["id"];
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
  if (std::optional<std::string> fault = argumentsFault(tool->word, arguments)) {
    // Revisions up to 2025-06-18 count invalid arguments among the protocol
    // errors; later ones make them a result the model reads and corrects.
    if (revision < "2025-11-25")
      return errorResponse(id, invalidParams, std::string(tool->word) + ": " + *fault);
    return resultResponse(
        id, toolResult({{"ok", false}, {"step", "bad-params"}, {"error", *fault}}, revision));
  }
  if (asTask) {
    // Made before it is announced, so that a tasks/get of it always finds it.
    Task task;
    task.createdAt = task.lastUpdatedAt = utcNow();
    task.cancelled = std::make_shared<std::atomic<bool>>(false);
    std::string taskId;
    json created;
    {
      std::lock_guard lock(mutex_);
      taskId = "wait-" + std::to_string(++tasksMade_) + "-" + std::to_string(::getpid());
      created = taskState(taskId, task);
      tasks_[taskId] = task;
      taskOrder_.push_back(taskId);
      while (taskOrder_.size() > maxTasksKept) {
        tasks_.erase(taskOrder_.front());
        taskOrder_.erase(taskOrder_.begin());
      }
    }
    created["resultType"] = "task";
    writeEarly_(resultResponse(id, std::move(created)));
    // No progress on tasks: their state is what tasks/get tells.
    Outcome outcome = runTool_(std::string(tool->word), std::move(arguments),
                               {revision, nullptr, task.cancelled});
    const bool stopped = task.cancelled->load() && outcome.value("step", "") == cancelledStep;
    json result = toolResult(std::move(outcome), revision);
    result["resultType"] = "complete";
    std::lock_guard lock(mutex_);
    if (auto t = tasks_.find(taskId); t != tasks_.end()) {
      t->second.status = stopped ? "cancelled" : "completed";
      if (!stopped) t->second.result = std::move(result);
      t->second.lastUpdatedAt = utcNow();
    }
    return std::nullopt;  // answered already, with the task
  }
  CallWatch watch{revision, nullptr, in.cancelled};
  if (auto meta = params.find("_meta"); meta != params.end() && meta->is_object())
    if (auto token = meta->find("progressToken");
        token != meta->end() && (token->is_string() || token->is_number()))
      watch.progressToken = *token;
  Outcome outcome = runTool_(std::string(tool->word), std::move(arguments), watch);
  if (in.cancelled && in.cancelled->load() && outcome.value("step", "") == cancelledStep)
    return std::nullopt;  // it stopped for the cancellation, which wants no answer
  return resultResponse(id, toolResult(std::move(outcome), revision));
}

json McpSession::taskState(const std::string& taskId, const Task& task) const {
  json state = {{"taskId", taskId},
                {"status", task.status},
                {"createdAt", task.createdAt},
                {"lastUpdatedAt", task.lastUpdatedAt},
                {"ttlMs", nullptr},
                {"pollIntervalMs", task.pollIntervalMs}};
  if (task.status == "completed") state["result"] = task.result;
  return state;
}

json McpSession::taskRequest(const json& id, const std::string& method, const json& params) {
  auto taskId = params.find("taskId");
  if (taskId == params.end() || !taskId->is_string())
    return errorResponse(id, invalidParams, "\"taskId\" must be a string");
  std::lock_guard lock(mutex_);
  auto task = tasks_.find(taskId->get<std::string>());
  if (task == tasks_.end())
    return errorResponse(id, invalidParams, "no task \"" + taskId->get<std::string>() + "\"");
  json result = json::object();
  if (method == "tasks/get") {
    result = taskState(task->first, task->second);
  } else if (method == "tasks/cancel") {
    task->second.cancelled->store(true);  // the wait stops at its next look
  } else if (method != "tasks/update") {
    return errorResponse(id, methodNotFound, "no method \"" + method + "\"");
  }
  // tasks/update: a wait never asks for input, so there is nothing to take.
  result["resultType"] = "complete";
  return resultResponse(id, std::move(result));
}

json progressNotification(const json& token, std::int64_t progress, std::int64_t total,
                          std::string_view revision) {
  json params = {{"progressToken", token}, {"progress", progress}, {"total", total}};
  if (revision >= "2025-03-26") params["message"] = "waited " + std::to_string(progress) + " ms";
  return {{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", std::move(params)}};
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
