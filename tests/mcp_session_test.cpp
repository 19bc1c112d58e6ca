// The agent interface's protocol in-process: every kind of message and the
// answer it earns, revisions, tool results, and cancellation of waiting
// requests.
#include <gtest/gtest.h>

#include "host/json_line.h"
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
  McpSession session{[this](const std::string& w, json p) {
    calls.push_back({w, p});
    return outcome;
  }};
  std::optional<json> send(const std::string& line) {
    return session.reply(readIncoming(line, false));
  }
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
  const json none = nullptr;
  const Row rows[] = {
      {"blank", false, " \t ", std::nullopt},
      {"not JSON", true, "hello", error(std::nullopt, parseError)},
      {"cut short", true, R"({"jsonrpc":"2.0","id":1,"method")", error(std::nullopt, parseError)},
      {"a batch", true, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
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

TEST(McpSession, OverLongLinesAreRefusedUnread) {
  Client c;
  EXPECT_EQ(withoutMessage(*c.session.reply(readIncoming("", true))),
            error(std::nullopt, invalidRequest));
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
      R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"send","arguments":null}})");
  EXPECT_EQ(c.calls.back().params, json::object());
  EXPECT_EQ(r["result"]["isError"], true);
  EXPECT_EQ(r["result"]["structuredContent"], c.outcome);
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

TEST(Inbox, ACancellationDropsOnlyAWaitingRequest) {
  Inbox inbox(16);
  auto message = [](const std::string& line) { return readIncoming(line, false); };
  inbox.push(message(R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})"));
  inbox.push(message(R"({"jsonrpc":"2.0","id":"two","method":"tools/call"})"));
  inbox.push(message(R"({"jsonrpc":"2.0","id":3,"method":"initialize"})"));
  inbox.push(message(R"({"jsonrpc":"2.0","id":4,"method":"ping"})"));
  for (const char* id : {"\"two\"", "3", "2", "99"})
    inbox.push(
        message(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" +
                std::string(id) + "}}"));
  inbox.close();
  std::vector<json> ids;
  while (std::optional<Incoming> in = inbox.pop()) ids.push_back(in->message["id"]);
  EXPECT_EQ(ids, std::vector<json>({1, 3, 4}));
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
