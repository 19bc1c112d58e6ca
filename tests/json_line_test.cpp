/*
 * Checks both directions between JSON values and text. Writing must give one compact line with
 * sorted keys that reads back to the same numbers, or the fixed badOutputLine when a value has no
 * valid JSON form. Parsing must accept only arrays and objects, nested no deeper than a limit.
 */
#include "base/json_line.h"

#include <gtest/gtest.h>

#include <limits>

using dunlin::jsonLine;
using nlohmann::json;

TEST(JsonLine, WritesSortedCompactSingleLine) {
  struct Row {
    const char* name;
    json value;
    std::string line;
  };
  const Row rows[] = {
      {"sorted at every depth", json::parse(R"({"b":1,"a":{"z":true,"c":[{"y":1,"x":2}]}})"),
       R"({"a":{"c":[{"x":2,"y":1}],"z":true},"b":1})"},
      {"slash escaped", json{{"url", "a/b"}}, R"({"url":"a\/b"})"},
      {"raw UTF-8", json{{"t", "接待中心 ✓"}}, R"({"t":"接待中心 ✓"})"},
      {"line breaks escaped", json{{"t", "a\nb\r"}}, R"({"t":"a\nb\r"})"},
      {"integers and booleans", json{{"i", -42}, {"b", false}, {"n", nullptr}},
       R"({"b":false,"i":-42,"n":null})"},
      {"slash in a key", json{{"a/b", 1}}, R"({"a\/b":1})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(jsonLine(row.value), row.line);
  }
}

TEST(JsonLine, FractionsReadBackExactly) {
  // A third has no finite decimal form, so enough digits must be written to get the identical
  // double back; the comparison is exact on purpose.
  for (double d : {0.1, 1.0 / 3, 1e300, -2.5e-308}) {
    std::string line = jsonLine(json{{"d", d}});
    EXPECT_EQ(json::parse(line)["d"].get<double>(), d) << line;
  }
}

TEST(JsonLine, UnwritableValuesGiveBadOutput) {
  // Bytes that are not UTF-8, NaN and infinity cannot be written as JSON. The rows place them in a
  // value, deep inside an array and in a key, where \xc3 begins a two-byte character that never
  // ends.
  const json rows[] = {
      json{{"t", std::string("\xff\xfe")}},
      json{{"d", std::numeric_limits<double>::quiet_NaN()}},
      json{{"deep", json::array({json{{"x", std::numeric_limits<double>::infinity()}}})}},
      json{{std::string("k\xc3"), 1}},
  };
  for (const json& v : rows) EXPECT_EQ(jsonLine(v), dunlin::badOutputLine);
}

TEST(ParseJson, RefusesWhatCannotBeHandledSafely) {
  using dunlin::parseJson;
  EXPECT_TRUE(parseJson(R"({"a":[1,2]})"));
  EXPECT_TRUE(parseJson("[1]"));
  EXPECT_FALSE(parseJson("5"));
  EXPECT_FALSE(parseJson(R"("text")"));
  EXPECT_FALSE(parseJson("{"));
  EXPECT_FALSE(parseJson(""));
  // The limit lies exactly between these two: 512 open brackets pass, 513 do not.
  std::string deepOk = std::string(512, '[') + std::string(512, ']');
  std::string tooDeep = std::string(513, '[') + std::string(513, ']');
  EXPECT_TRUE(parseJson(deepOk));
  EXPECT_FALSE(parseJson(tooDeep));
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parseJson(R"({"s":")" + std::string(2000, '[') + R"("})"));
  // The escaped quote does not end the string, and the escaped backslash leaves the quote after it
  // free to do so.
  EXPECT_TRUE(parseJson(R"({"s":"\"[[[[\\"})"));
}
