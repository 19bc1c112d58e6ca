// The one table of parameters: what it lists as unknown, that it names only
// real command words, and that outcomes carry the list only when there is one.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/dispatch.h"
#include "host/mcp_tools.h"
#include "host/param_table.h"
#include "sim/desktop.h"
#include "support/command_scenario.h"

namespace dunlin {
namespace {

using nlohmann::json;
using testing::Scenario;

bool isCommandWord(std::string_view word) {
  auto table = commandTable();
  return std::any_of(table.begin(), table.end(),
                     [&](const CommandEntry& e) { return e.word == word; });
}

TEST(ParamTable, NamesOnlyCommandWordsOnceEachWithObjectSchemas) {
  for (const ParamSpec& p : paramTable()) {
    SCOPED_TRACE(std::string(p.word) + " " + std::string(p.name));
    EXPECT_TRUE(isCommandWord(p.word));
    json schema = json::parse(p.schema, nullptr, false);
    ASSERT_TRUE(schema.is_object());
    EXPECT_TRUE(schema.contains("type"));
    EXPECT_FALSE(p.description.empty());
    EXPECT_EQ(
        std::count_if(paramTable().begin(), paramTable().end(),
                      [&](const ParamSpec& q) { return q.word == p.word && q.name == p.name; }),
        1);
  }
  for (const ToolEntry& t : toolTable()) {
    SCOPED_TRACE(std::string(t.word));
    EXPECT_TRUE(isCommandWord(t.word));
    json schema = paramsSchema(t.word);
    EXPECT_EQ(schema["type"], "object");
    for (const json& name : schema.value("required", json::array()))
      EXPECT_TRUE(schema["properties"].contains(name.get<std::string>()));
  }
}

TEST(UnknownParams, WhatIsListed) {
  struct Row {
    const char* word;
    json params;
    std::vector<std::string> unknown;
  };
  const Row rows[] = {
      {"send", {{"nick", "a"}, {"text", "b"}, {"pauseMs", 1}}, {}},
      {"send", {{"nick", "a"}, {"pausems", 1}, {"Text", "b"}}, {"Text", "pausems"}},
      {"send", {{"nick", 5}, {"pauseMs", "500"}}, {}},  // wrong types: the command's to tell
      {"snapshot", {{"ocr", {"msgs", "msg", "list", "msg"}}}, {"ocr=msg"}},
      {"snapshot", {{"ocr", {"msg", 5}}}, {}},  // not a list of strings: ignored as a whole
      {"snapshot", {{"ocr", "msg"}}, {}},
      {"snapshot", {{"crops", {{1, 2, 3, 4}}}, {"wakeMs", 10}, {"up", 1}}, {}},
      {"dismiss", {{"kind", "foo"}}, {}},  // refused by the command itself
      {"status", {{"verbose", true}}, {"verbose"}},
      {"blocks-file", {{"path", "a.png"}, {"msgBox", {0, 0, 1, 1}}, {"ocr", true}}, {}},
      {"open", json::object(), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.word) + " " + row.params.dump());
    EXPECT_EQ(unknownParams(row.word, row.params), row.unknown);
  }
}

// The outcome of a request with unknown parameters is the outcome without
// them plus the one key; without unknown ones nothing changes.
TEST(UnknownParams, AddOneKeyToTheOutcomeAndNothingElse) {
  struct Row {
    const char* word;
    json known;
    json extra;
    json listed;
  };
  const Row rows[] = {
      {"snapshot", json::object(), {{"pausems", 1}}, {"pausems"}},
      {"snapshot", {{"ocr", {"list"}}}, {{"ocr", {"list", "msg"}}}, {"ocr=msg"}},
      {"send", {{"nick", "nobody"}, {"text", "hi"}}, {{"nik", "x"}}, {"nik"}},
      {"open", json::object(), {{"nick ", "x"}}, {"nick "}},
      {"status", json::object(), {{"x", 1}}, {"x"}},
      {"focus", json::object(), {{"x", 1}}, {"x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    Scenario plain(sim::defaultScene());
    json expected = plain.run(row.word, row.known);
    EXPECT_FALSE(expected.contains("unknownParams"));
    json params = row.known;
    params.update(row.extra);
    Scenario typo(sim::defaultScene());
    json got = typo.run(row.word, params);
    ASSERT_TRUE(got.contains("unknownParams")) << got.dump();
    EXPECT_EQ(got["unknownParams"], row.listed);
    got.erase("unknownParams");
    if (expected.contains("ocrMs")) got["ocrMs"] = expected["ocrMs"];  // a duration
    EXPECT_EQ(got, expected);
  }
}

TEST(UnknownParams, NotForUnknownWordsOrRefusedCommands) {
  Scenario s(sim::defaultScene());
  EXPECT_EQ(s.run("stauts", {{"x", 1}}), json({{"ok", false}, {"step", "unknown-command"}}));
}

}  // namespace
}  // namespace dunlin
