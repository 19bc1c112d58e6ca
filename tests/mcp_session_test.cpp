// The agent interface's protocol in-process: every kind of message and the
// answer it earns, revisions, tool results, and cancellation of waiting
// requests.
#include <gtest/gtest.h>

#include "base/json_line.h"
#include "host/mcp_inbox.h"
#include "host/mcp_session.h"
#include "host/mcp_tools.h"

namespace dunlin {
namespace {

using nlohmann::json;

struct Call {
  std::string word;
  json params;
};

struct Client {
  std::vector<Call> calls;
  Outcome outcome = {{"ok", true}, {"step", "focused"}};
  std::vector<CallWatch> watches;
  McpSession session{[this](const std::string& w, json p, const CallWatch& watch) {
    calls.push_back({w, p});
    watches.push_back(watch);
    return outcome;
  }};
  std::optional<json> send(const std::string& line) { return session.reply(readIncoming(line)); }
  void initialize(const std::string& revision = "2025-11-25") {
    ASSERT_TRUE(
        send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
             revision + R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"));
  }
};

json error(std::optional<json> id, int code) {
  json e = {{"jsonrpc", "2.0"}, {"error", {{"code", code}}}};
  if (id) e["id"] = *id;
  return e;
}

// The response without its error message, which is for people.
json withoutMessage(json r) {
  if (r.contains("error")) r["error"].erase("message");
  return r;
}

TEST(McpSession, EveryKindOfInputGetsItsAnswer) {
  struct Row {
    const char* name;
    bool initialized;
    std::string line;
    std::optional<json> answer;
  };
  std::string manyZeros;
  for (std::size_t i = 0; i < maxValues; ++i) manyZeros += ",0";
  const Row rows[] = {
      {"blank", false, " \t ", std::nullopt},
      {"not JSON", true, "hello", error(std::nullopt, parseError)},
      {"cut short", true, R"({"jsonrpc":"2.0","id":1,"method")", error(std::nullopt, parseError)},
      {"a batch from 2025-06-18 on", true, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       error(std::nullopt, invalidRequest)},
      {"a batch before initialize", false, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       error(std::nullopt, invalidRequest)},
      {"a NUL ends no text", true,
       std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping"})") + std::string(1, '\0') +
           " not JSON",
       error(std::nullopt, parseError)},
      {"too many values", true,
       R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":[0)" + manyZeros + "]}}",
       error(std::nullopt, invalidRequest)},
      {"a number", true, "5", error(std::nullopt, invalidRequest)},
      {"nested too deep", true, std::string(600, '[') + std::string(600, ']'),
       error(std::nullopt, invalidRequest)},
      {"no jsonrpc", true, R"({"id":1,"method":"ping"})", error(1, invalidRequest)},
      {"jsonrpc 1.0", true, R"({"jsonrpc":"1.0","id":"a","method":"ping"})",
       error("a", invalidRequest)},
      {"id null", true, R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
       error(std::nullopt, invalidRequest)},
      {"id a fraction", true, R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
       error(std::nullopt, invalidRequest)},
      {"id an integer written 1.0", true, R"({"jsonrpc":"2.0","id":1.0,"method":"ping"})",
       json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", json::object()}}},
      {"id an integer written 1e2", true, R"({"jsonrpc":"2.0","id":1e2,"method":"ping"})",
       json{{"jsonrpc", "2.0"}, {"id", 100}, {"result", json::object()}}},
      {"a byte-order mark first", true,
       "\xEF\xBB\xBF"
       R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
       json{{"jsonrpc", "2.0"}, {"id", 7}, {"result", json::object()}}},
      {"method not a string", true, R"({"jsonrpc":"2.0","id":2,"method":7})",
       error(2, invalidRequest)},
      {"neither method nor result", true, R"({"jsonrpc":"2.0","id":2})", error(2, invalidRequest)},
      {"a response from the client", true, R"({"jsonrpc":"2.0","id":2,"result":{}})", std::nullopt},
      {"ping before initialize", false, R"({"jsonrpc":"2.0","id":3,"method":"ping"})",
       json{{"jsonrpc", "2.0"}, {"id", 3}, {"result", json::object()}}},
      {"tools/list before initialize", false, R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})",
       error(3, invalidRequest)},
      {"tools/call before initialize", false,
       R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"status"}})",
       error(3, invalidRequest)},
      {"initialize twice", true,
       R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
       error(4, invalidRequest)},
      {"initialize without a version", false,
       R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{}})", error(4, invalidParams)},
      {"unknown method", true, R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})",
       error(5, methodNotFound)},
      {"unknown notification", true, R"({"jsonrpc":"2.0","method":"notifications/whatever"})",
       std::nullopt},
      {"initialized notification", true,
       R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
      {"params an array", true, R"({"jsonrpc":"2.0","id":6,"method":"tools/list","params":[]})",
       error(6, invalidParams)},
      {"a cursor never given", true,
       R"({"jsonrpc":"2.0","id":6,"method":"tools/list","params":{"cursor":"x"}})",
       error(6, invalidParams)},
      {"call without a name", true, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{}})",
       error(7, invalidParams)},
      {"unknown tool", true,
       R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"blocks-file"}})",
       error(7, invalidParams)},
      {"arguments a list", true,
       R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"focus","arguments":[1]}})",
       error(7, invalidParams)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Client c;
    if (row.initialized) c.initialize();
    std::optional<json> got = c.send(row.line);
    ASSERT_EQ(got.has_value(), row.answer.has_value()) << (got ? got->dump() : "none");
    if (got) {
      if (got->contains("error")) {
        EXPECT_FALSE((*got)["error"]["message"].get<std::string>().empty());
      }
      EXPECT_EQ(withoutMessage(*got), *row.answer);
    }
    EXPECT_TRUE(c.calls.empty());
  }
}

TEST(McpSession, LinesDroppedUnreadAreRefused) {
  Client c;
  EXPECT_EQ(withoutMessage(*c.session.reply(readIncoming("", Dropped::tooLong))),
            error(std::nullopt, invalidRequest));
  EXPECT_EQ(withoutMessage(*c.session.reply(readIncoming("", Dropped::unheld))),
            error(std::nullopt, internalError));
}

TEST(McpSession, AnErrorWithoutIdFollowsTheRevision) {
  for (const char* revision : {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"}) {
    SCOPED_TRACE(revision);
    Client c;
    c.initialize(revision);
    json r = *c.send("hello");
    if (std::string(revision) < "2025-11-25")
      EXPECT_EQ(r.at("id"), nullptr);
    else
      EXPECT_FALSE(r.contains("id"));
  }
}

TEST(McpSession, NegotiatesTheRevisionAndSaysOnlyWhatItHas) {
  struct Row {
    const char* asked;
    const char* agreed;
  };
  const Row rows[] = {{"2025-11-25", "2025-11-25"},
                      {"2025-06-18", "2025-06-18"},
                      {"2025-03-26", "2025-03-26"},
                      {"2024-11-05", "2024-11-05"},
                      {"2024-10-07", "2024-10-07"},
                      {"2031-01-01", "2025-11-25"},
                      {"", "2025-11-25"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.asked);
    Client c;
    json r =
        *c.send(R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":{"protocolVersion":")" +
                std::string(row.asked) + R"("}})");
    EXPECT_EQ(r["id"], "i");
    EXPECT_EQ(r["result"]["protocolVersion"], row.agreed);
    EXPECT_EQ(r["result"]["capabilities"], json({{"tools", {{"listChanged", false}}}}));
    EXPECT_EQ(r["result"]["serverInfo"]["name"], "dunlin");
    EXPECT_EQ(c.session.revision(), row.agreed);
  }
}

TEST(McpSession, ToolListFollowsTheRevision) {
  for (const char* revision : {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"}) {
    SCOPED_TRACE(revision);
    Client c;
    c.initialize(revision);
    json r = *c.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    const json& tools = r["result"]["tools"];
    ASSERT_EQ(tools.size(), toolTable().size());
    for (const json& t : tools) {
      EXPECT_EQ(t["inputSchema"]["type"], "object");
      EXPECT_EQ(t.contains("title"), std::string(revision) >= "2025-06-18");
      EXPECT_EQ(t.contains("annotations"), std::string(revision) >= "2025-03-26");
    }
    EXPECT_FALSE(r["result"].contains("nextCursor"));
  }
}

TEST(McpSession, ToolCallsRunTheCommandAndCarryItsOutcome) {
  Client c;
  c.initialize();
  json r = *c.send(
      R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"open","arguments":{"nick":"小王/a"}}})");
  ASSERT_EQ(c.calls.size(), 1u);
  EXPECT_EQ(c.calls[0].word, "open");
  EXPECT_EQ(c.calls[0].params, json({{"nick", "小王/a"}}));
  EXPECT_EQ(r["id"], 9);
  EXPECT_EQ(r["result"], json({{"content", {{{"type", "text"}, {"text", jsonLine(c.outcome)}}}},
                               {"isError", false},
                               {"structuredContent", c.outcome}}));

  c.outcome = {{"ok", false}, {"step", "wrong-conversation"}, {"header", "tb_小李"}};
  r = *c.send(
      R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"focus","arguments":null}})");
  EXPECT_EQ(c.calls.back().params, json::object());
  EXPECT_EQ(r["result"]["isError"], true);
  EXPECT_EQ(r["result"]["structuredContent"], c.outcome);
}

std::string call(const std::string& id, const std::string& tool, const std::string& arguments,
                 const std::string& meta = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":")" + tool +
         R"(","arguments":)" + arguments + R"(,"_meta":)" + meta + "}}";
}

TEST(McpSession, ArgumentsThatBreakTheSchemaAreRefusedUnrun) {
  struct Row {
    const char* tool;
    const char* arguments;
    const char* says;  // part of the text naming the argument
  };
  const Row rows[] = {
      {"wait", R"({"timeoutMs":"300"})", "timeoutMs must be a number"},
      {"wait", R"({"since":"abc"})", "since must be an object"},
      {"wait", R"({"unread":"yes"})", "unread must be a boolean"},
      {"snapshot", R"({"ocr":"msgs"})", "ocr must be an array"},
      {"snapshot", R"({"ocr":["msgs","chat"]})", "ocr[1] must be one of"},
      {"snapshot", R"({"crops":[[20,20,120]]})", "crops[0] must have exactly 4 items"},
      {"snapshot", R"({"unread":"yes"})", "unread must be a boolean"},
      {"dismiss", R"({"kind":"Restore"})", "kind must be one of \"restore\""},
      {"open", R"({})", "nick is required"},
      {"open", R"({"nick":""})", "nick must not be empty"},
      {"send", R"({"nick":"a","text":"b","pauseMs":0.5})", "pauseMs must be an integer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.arguments);
    Client c;
    c.initialize("2025-11-25");
    json r = *c.send(call("1", row.tool, row.arguments));
    EXPECT_EQ(r["result"]["isError"], true);
    EXPECT_EQ(r["result"]["structuredContent"]["step"], "bad-params");
    EXPECT_NE(r["result"]["structuredContent"]["error"].get<std::string>().find(row.says),
              std::string::npos)
        << r.dump();

    Client old;
    old.initialize("2025-06-18");
    r = *old.send(call("1", row.tool, row.arguments));
    EXPECT_EQ(withoutMessage(r), error(1, invalidParams));
    EXPECT_TRUE(c.calls.empty() && old.calls.empty());
  }
  // What the schema allows still runs: an integer with a zero fraction, an
  // argument the tool does not know.
  Client c;
  c.initialize();
  c.send(call("1", "send", R"({"nick":"a","text":"b","pauseMs":2.0,"x":1})"));
  EXPECT_EQ(c.calls.size(), 1u);
}

TEST(McpSession, BatchesIn2025_03_26SessionsGetAnArrayOfAnswers) {
  Client c;
  c.initialize("2025-03-26");
  json r = *c.send(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},)"
                   R"({"jsonrpc":"2.0","method":"notifications/x"},)" +
                   call("2", "focus", "{}") + R"(,{"jsonrpc":"2.0","id":3,"method":"nope"},5])");
  ASSERT_TRUE(r.is_array()) << r.dump();
  ASSERT_EQ(r.size(), 4u) << r.dump();
  EXPECT_EQ(r[0]["id"], 1);
  EXPECT_EQ(r[1]["id"], 2);
  EXPECT_EQ(r[1]["result"]["isError"], false);
  EXPECT_EQ(withoutMessage(r[2]), error(3, methodNotFound));
  EXPECT_EQ(withoutMessage(r[3]),
            (json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", invalidRequest}}}}));
  EXPECT_EQ(c.calls.size(), 1u);
  EXPECT_FALSE(c.send(R"([{"jsonrpc":"2.0","method":"notifications/x"}])"));
  EXPECT_EQ(withoutMessage(*c.send("[]")),
            (json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", invalidRequest}}}}));
  EXPECT_TRUE(isToolWork(readIncoming(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},)" +
                                      call("2", "focus", "{}") + "]")));
}

TEST(McpSession, ACallCarriesItsProgressTokenAndACancelledOneIsNotAnswered) {
  Client c;
  c.initialize();
  c.send(call("1", "wait", "{}", R"({"progressToken":"t1"})"));
  ASSERT_EQ(c.watches.size(), 1u);
  EXPECT_EQ(c.watches[0].progressToken, "t1");
  EXPECT_EQ(c.watches[0].revision, "2025-11-25");

  Incoming in = readIncoming(call("2", "wait", "{}"));
  ASSERT_TRUE(in.cancelled);
  in.cancelled->store(true);
  c.outcome = {{"ok", false}, {"step", "cancelled"}};
  EXPECT_FALSE(c.session.reply(in));
  // A call that did not stop for it (it had pressed keys already) is answered.
  c.outcome = {{"ok", true}, {"step", "sent"}};
  EXPECT_TRUE(c.session.reply(in));
}

std::string stateless(const std::string& id, const std::string& method,
                      const std::string& revision = "2026-07-28", const std::string& more = "") {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + R"(","params":{)" + more +
         R"("_meta":{"io.modelcontextprotocol/protocolVersion":")" + revision +
         R"(","io.modelcontextprotocol/clientCapabilities":{}}}})";
}

TEST(McpSession, StatelessRequestsNeedNoInitialize) {
  Client c;
  json r = *c.send(stateless("1", "server/discover"));
  EXPECT_EQ(r["result"]["resultType"], "complete");
  EXPECT_EQ(r["result"]["supportedVersions"][0], "2026-07-28");
  EXPECT_EQ(r["result"]["capabilities"], json({{"tools", {{"listChanged", false}}}}));
  EXPECT_EQ(r["result"]["_meta"]["io.modelcontextprotocol/serverInfo"]["name"], "dunlin");
  EXPECT_FALSE(r["result"]["instructions"].get<std::string>().empty());
  EXPECT_EQ(r["result"]["cacheScope"], "public");

  r = *c.send(stateless("2", "tools/list"));
  EXPECT_EQ(r["result"]["resultType"], "complete");
  EXPECT_EQ(r["result"]["tools"].size(), toolTable().size());
  EXPECT_TRUE(r["result"].contains("ttlMs"));

  r = *c.send(stateless("3", "tools/call", "2026-07-28",
                        R"("name":"wait","arguments":{"timeoutMs":"300"},)"));
  EXPECT_EQ(r["result"]["resultType"], "complete");
  EXPECT_EQ(r["result"]["isError"], true);
  EXPECT_TRUE(c.calls.empty());
  r = *c.send(stateless("4", "tools/call", "2026-07-28", R"("name":"focus",)"));
  EXPECT_EQ(r["result"]["structuredContent"], c.outcome);
  EXPECT_EQ(c.calls.size(), 1u);
  EXPECT_EQ(c.session.revision(), "");  // a stateless request agrees on nothing for later ones

  // The revision removed ping; an unknown revision is named with the ones spoken.
  EXPECT_EQ(withoutMessage(*c.send(stateless("5", "ping"))), error(5, methodNotFound));
  r = *c.send(stateless("6", "tools/list", "2099-01-01"));
  EXPECT_EQ(r["error"]["code"], unsupportedRevision);
  EXPECT_EQ(r["error"]["data"]["requested"], "2099-01-01");
  EXPECT_EQ(r["error"]["data"]["supported"][1], "2025-11-25");
  EXPECT_EQ(
      withoutMessage(*c.send(
          R"({"jsonrpc":"2.0","id":7,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})")),
      error(7, invalidParams));

  // Both eras in one process: a legacy session beside stateless requests.
  c.initialize("2025-06-18");
  r = *c.send(R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})");
  EXPECT_FALSE(r["result"].contains("resultType"));
  r = *c.send(stateless("9", "tools/list"));
  EXPECT_EQ(r["result"]["resultType"], "complete");
}

TEST(McpSession, AWaitIsATaskForAClientThatTakesThem) {
  std::vector<json> early;
  std::function<void()> duringRun;
  Outcome outcome = {{"ok", true}, {"timedOut", true}};
  McpSession session(
      [&](const std::string&, json, const CallWatch& watch) {
        EXPECT_TRUE(watch.progressToken.is_null());
        if (duringRun) duringRun();
        return watch.cancelled->load() ? Outcome{{"ok", false}, {"step", "cancelled"}} : outcome;
      },
      [&](const json& m) { early.push_back(m); });
  auto send = [&](const std::string& line) { return session.reply(readIncoming(line)); };
  const std::string takesTasks =
      R"("io.modelcontextprotocol/clientCapabilities":{"extensions":{"io.modelcontextprotocol/tasks":{}}})";
  auto waitCall = [&](const std::string& id) {
    return R"({"jsonrpc":"2.0","id":)" + id +
           R"(,"method":"tools/call","params":{"name":"wait","arguments":{},"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)" +
           takesTasks + "}}}";
  };
  auto taskCall = [&](const std::string& method, const std::string& taskId) {
    return stateless("9", method, "2026-07-28", R"("taskId":")" + taskId + R"(",)");
  };
  EXPECT_EQ(send(stateless("0", "server/discover"))->at("result")["capabilities"]["extensions"],
            json({{"io.modelcontextprotocol/tasks", json::object()}}));

  EXPECT_FALSE(send(waitCall("1")));  // answered early, with the task
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0]["id"], 1);
  EXPECT_EQ(early[0]["result"]["resultType"], "task");
  EXPECT_EQ(early[0]["result"]["status"], "working");
  const std::string taskId = early[0]["result"]["taskId"];
  json got = *send(taskCall("tasks/get", taskId));
  EXPECT_EQ(got["result"]["resultType"], "complete");
  EXPECT_EQ(got["result"]["status"], "completed");
  EXPECT_EQ(got["result"]["result"]["structuredContent"], outcome);

  // tasks/cancel while it runs: the wait stops, and the task says so.
  duringRun = [&] {
    json ack = *send(taskCall("tasks/cancel", early.back()["result"]["taskId"]));
    EXPECT_EQ(ack["result"]["resultType"], "complete");
  };
  EXPECT_FALSE(send(waitCall("2")));
  duringRun = nullptr;
  got = *send(taskCall("tasks/get", early.back()["result"]["taskId"]));
  EXPECT_EQ(got["result"]["status"], "cancelled");
  EXPECT_FALSE(got["result"].contains("result"));

  EXPECT_EQ(withoutMessage(*send(taskCall("tasks/get", "nope"))), error(9, invalidParams));
  // Without the extension, or for another tool, a call is plain.
  EXPECT_TRUE(send(stateless("3", "tools/call", "2026-07-28", R"("name":"wait",)")));
  EXPECT_TRUE(send(
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"status","arguments":{},"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)" +
      takesTasks + "}}}"));
  EXPECT_EQ(early.size(), 2u);
}

TEST(ToolResult, CropsBecomeImagesAndOldRevisionsGetTextOnly) {
  const Outcome outcome = {
      {"ok", true}, {"crops", {"data:image/jpeg;base64,AAEC", "", "data:image/jpeg;base64,/9j/"}}};
  json r = toolResult(outcome, "2025-11-25");
  const json expected = {{"ok", true}, {"crops", {1, nullptr, 2}}};
  EXPECT_EQ(r["content"],
            json({{{"type", "text"}, {"text", jsonLine(expected)}},
                  {{"type", "image"}, {"mimeType", "image/jpeg"}, {"data", "AAEC"}},
                  {{"type", "image"}, {"mimeType", "image/jpeg"}, {"data", "/9j/"}}}));
  EXPECT_EQ(r["structuredContent"], expected);
  EXPECT_FALSE(toolResult(outcome, "2025-03-26").contains("structuredContent"));

  json bad = toolResult({{"ok", true}, {"text", "\xff"}}, "2025-11-25");
  EXPECT_EQ(bad["isError"], true);
  EXPECT_EQ(bad["content"][0]["text"], badOutputLine);
}

json cancellation(const std::string& id) {
  return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + id +
         "}}";
}

TEST(Inbox, ACancellationDropsAWaitingCallAndMarksARunningOne) {
  Inbox inbox;
  auto push = [&](const std::string& line) { inbox.push(readIncoming(line)); };
  push(R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})");
  push(R"({"jsonrpc":"2.0","id":"two","method":"tools/call"})");
  push(R"({"jsonrpc":"2.0","id":3,"method":"initialize"})");
  push(R"({"jsonrpc":"2.0","id":4,"method":"ping"})");
  std::optional<Incoming> running = inbox.pop(Inbox::Lane::tools);
  ASSERT_TRUE(running && running->cancelled);
  for (const char* id : {"\"two\"", "3", "2", "99"}) push(cancellation(id));
  EXPECT_FALSE(running->cancelled->load());
  push(cancellation("1"));
  EXPECT_TRUE(running->cancelled->load());
  inbox.close();
  std::vector<json> ids;
  for (Inbox::Lane lane : {Inbox::Lane::tools, Inbox::Lane::other})
    while (std::optional<Incoming> in = inbox.pop(lane)) ids.push_back(in->message["id"]);
  EXPECT_EQ(ids, std::vector<json>({3, 4}));  // initialize among the calls, the ping apart
}

TEST(Inbox, WhatCannotBeHeldIsRefusedAndTheRestStillComes) {
  Inbox inbox(1 << 20);
  const std::string big(300'000, 'x');
  for (int id = 1; id <= 6; ++id)
    inbox.push(
        readIncoming(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                     R"(,"method":"tools/call","params":{"name":"send","arguments":{"text":")" +
                     big + R"("}}})"));
  inbox.push(readIncoming(R"({"jsonrpc":"2.0","method":"notifications/x","params":{"t":")" + big +
                          R"("}})"));
  inbox.push(readIncoming(R"({"jsonrpc":"2.0","id":"p","method":"ping"})"));
  inbox.close();
  std::vector<json> kept, refused;
  while (std::optional<Incoming> in = inbox.pop(Inbox::Lane::tools))
    kept.push_back(in->message["id"]);
  while (std::optional<Incoming> in = inbox.pop(Inbox::Lane::other)) {
    if (in->kind == Incoming::Kind::error) {
      EXPECT_EQ(in->code, busy);
      refused.push_back(*in->id);
    } else {
      EXPECT_EQ(in->message["id"], "p");
    }
  }
  EXPECT_EQ(kept, std::vector<json>({1, 2, 3}));
  EXPECT_EQ(refused, std::vector<json>({4, 5, 6}));
}

TEST(ToolsDoc, DocsShowTheToolsTheServerServes) {
  std::FILE* f = std::fopen(DUNLIN_SOURCE_DIR "/docs/mcp.md", "rb");
  ASSERT_TRUE(f);
  std::string doc;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) doc.append(buf, n);
  std::fclose(f);
  const std::string begin = "<!-- tools: generated by `dunlin mcp --tools-doc` -->\n";
  const std::string end = "<!-- end of tools -->";
  auto a = doc.find(begin), b = doc.find(end);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_EQ(doc.substr(a + begin.size(), b - a - begin.size()), "\n" + toolsDoc())
      << "docs/mcp.md is out of date: paste the output of `dunlin mcp --tools-doc` there";
}

}  // namespace
}  // namespace dunlin
