/*
 * Checks how one input line of serve becomes a call to a command, and how the outcome becomes the
 * answer line, with no workbench involved. The AnswerLine tests go through a recorder whose runner
 * notes the word and params it is given and returns a preset outcome, so both the written answer
 * and what reached the command can be compared. The last test calls the text helpers for UTF-8
 * repair, trimming and grapheme counting directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_line.h"
#include "base/text.h"
#include "host/serve.h"

namespace dunlin {
namespace {

using nlohmann::json;

struct Call {
  std::string word;
  json params;
};

// Answers a line with a runner that records what reached it.
struct Recorder {
  std::vector<Call> calls;
  Outcome outcome = {{"ok", true}};
  std::optional<std::string> answer(std::string_view line) {
    return answerLine(line, [&](const std::string& w, json p) {
      calls.push_back({w, p});
      return outcome;
    });
  }
};

TEST(AnswerLine, BlankAndBadLines) {
  const std::string bad(badRequestLine);
  struct Row {
    const char* name;
    std::string line;
    std::optional<std::string> answer;
  };
  std::string zeros, lists;
  // Each list in the rows below already opens with one value, so maxValues more go past the limit;
  // the empty lists show that containers count as well as numbers.
  for (std::size_t i = 0; i < maxValues; ++i) zeros += ",0", lists += ",[]";
  // Blank lines get no answer at all, bad ones a fixed line, and neither reaches the runner.
  // Lengths are given where a line holds a NUL: without the 26, the string would end after the
  // object and be a good request.
  const Row rows[] = {
      {"empty", "", std::nullopt},
      {"spaces and tabs", " \t  \t", std::nullopt},
      {"ideographic and no-break spaces", "\xE3\x80\x80\xC2\xA0 ", std::nullopt},
      {"empty object", "{}", bad},
      {"array", "[1]", bad},
      {"cmd not a string", R"({"cmd":5})", bad},
      {"no cmd", R"({"params":{}})", bad},
      {"not JSON", "hello", bad},
      {"a JSON string", R"("status")", bad},
      {"a vertical tab is not trimmed", "\v{\"cmd\":\"x\"}", bad},
      {"binary garbage", std::string("\x00\x01\xff\xfe{", 5), bad},
      {"nested too deep", std::string(100000, '['), bad},
      {"an id nested too deep",
       R"({"cmd":"status","id":)" + std::string(600, '[') + std::string(600, ']') + "}", bad},
      {"a NUL after the object", std::string("{\"cmd\":\"status\"}\0 not JSON", 26), bad},
      {"more values than are read", R"({"cmd":"status","params":{"x":[0)" + zeros + "]}}", bad},
      {"more lists than are read", R"({"cmd":"status","params":{"x":[[])" + lists + "]}}", bad},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Recorder r;
    EXPECT_EQ(r.answer(row.line), row.answer);
    EXPECT_TRUE(r.calls.empty());
  }
}

TEST(AnswerLine, RequestsReachTheCommandWithTheirParams) {
  struct Row {
    const char* name;
    std::string line;
    std::string word;
    json params;
  };
  // The word is not checked here: an empty one still reaches the runner. The literals are split
  // because a hex escape would otherwise take the a of "atus" as a further digit.
  const Row rows[] = {
      {"plain", R"({"cmd":"status"})", "status", json::object()},
      {"params", R"({"cmd":"send","params":{"nick":"a/b"}})", "send", json{{"nick", "a/b"}}},
      {"params not an object", R"({"cmd":"send","params":[1]})", "send", json::object()},
      {"empty word", R"({"cmd":""})", "", json::object()},
      {"trimmed", "\t\xE3\x80\x80{\"cmd\":\"status\"}  ", "status", json::object()},
      {"invalid UTF-8 repaired",
       "{\"cmd\":\"st\xFF"
       "atus\"}",
       "st\xEF\xBF\xBD"
       "atus",
       json::object()},
      {"line breaks inside are JSON whitespace", "{\"cmd\":\r\"x\"}", "x", json::object()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Recorder r;
    EXPECT_EQ(r.answer(row.line), std::optional<std::string>(R"({"ok":true})"));
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].word, row.word);
    EXPECT_EQ(r.calls[0].params, row.params);
  }
}

TEST(AnswerLine, EchoesAnyIdReplacingTheOutcomes) {
  struct Row {
    std::string id;
    std::string line;
  };
  // The id is written back as the JSON it was, null included, with an object's keys in order and
  // the slash escaped. It takes the place of the id that the outcome below already carries.
  const Row rows[] = {
      {"7", R"({"id":7,"ok":true,"step":"x"})"},
      {"null", R"({"id":null,"ok":true,"step":"x"})"},
      {R"({"b":[1],"a":"/"})", R"({"id":{"a":"\/","b":[1]},"ok":true,"step":"x"})"},
      {R"("中")", R"({"id":"中","ok":true,"step":"x"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    Recorder r;
    r.outcome = {{"ok", true}, {"step", "x"}, {"id", "from the command"}};
    EXPECT_EQ(r.answer(R"({"cmd":"c","id":)" + row.id + "}"), row.line);
  }
  // A byte-order mark before the object hides the id's own text from no one.
  Recorder bom;
  // Kept digit for digit: thirty digits fit no 64-bit integer and would lose precision as a
  // double.
  EXPECT_EQ(bom.answer("\xEF\xBB\xBF{\"cmd\":\"c\",\"id\":123456789012345678901234567890}"),
            R"({"id":123456789012345678901234567890,"ok":true})");
  EXPECT_EQ(bom.answer("\xEF\xBB\xBF{\"cmd\":\"c\",\"id\":-0}"), R"({"id":-0,"ok":true})");
  ASSERT_EQ(bom.calls.size(), 2u);
  Recorder noId;
  noId.outcome = {{"ok", true}, {"id", 1}};
  // Without an id in the request, the outcome's own stays.
  EXPECT_EQ(noId.answer(R"({"cmd":"c"})"), R"({"id":1,"ok":true})");
}

TEST(AnswerLine, AnOutcomeThatCannotBeWrittenGivesBadOutput) {
  Recorder r;
  // A lead byte without its continuation is not valid UTF-8. The command has run by then, but the
  // fixed line replaces the whole outcome.
  r.outcome = {{"ok", true}, {"text", std::string("\xC3")}};
  EXPECT_EQ(r.answer(R"({"cmd":"c","id":1})"), std::string(badOutputLine));
}

TEST(Text, RepairAndTrim) {
  EXPECT_EQ(repairUtf8("plain"), "plain");
  EXPECT_EQ(repairUtf8("中文"), "中文");
  EXPECT_EQ(repairUtf8("a\xC3"), "a\xEF\xBF\xBD");
  // In UTF-8 ED may not be followed by A0, so each of the three bytes is replaced on its own.
  EXPECT_EQ(repairUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(repairUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(trimSpaces("\t a b \xE2\x80\x83"), "a b");  // em space is Zs
  // Line breaks are not among the spaces trimmed.
  EXPECT_EQ(trimSpaces("\na\n"), "\na\n");
  EXPECT_EQ(trimSpaces("\xE2\x80\x8B"
                       "a"),
            "\xE2\x80\x8B"
            "a");  // zero-width space is Cf
  EXPECT_EQ(graphemeCount(""), 0u);
  EXPECT_EQ(graphemeCount("你好"), 2u);
  EXPECT_EQ(
      graphemeCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"),
      1u);  // family emoji, five code points
  EXPECT_EQ(graphemeCount("e\xCC\x81"), 1u);
}

}  // namespace
}  // namespace dunlin
