// The one-line JSON form of outcomes, and the guarded reader of requests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dunlin {

inline constexpr std::string_view badOutputLine = R"({"ok":false,"step":"bad-output"})";
inline constexpr std::string_view badRequestLine = R"({"ok":false,"step":"bad-request"})";

// Deepest nesting of arrays and objects that is read (deeper input is refused,
// since writing, copying and comparing values recurse).
inline constexpr int maxNesting = 512;

// Keys sorted at every depth, no spaces or line breaks, "/" written as "\/",
// non-ASCII as raw UTF-8. A value that cannot be written (invalid UTF-8 in a
// string, a non-finite number) gives badOutputLine.
std::string jsonLine(const nlohmann::json& outcome);

// Most values (objects, lists, numbers, strings... every one counts) read
// from one text: a parsed value costs tens of bytes, so a line of a few
// megabytes of "[0,0,..." would otherwise take gigabytes once parsed.
inline constexpr std::size_t maxValues = 500'000;

// Why a text was not read.
enum class JsonFault { none, syntax, tooDeep, tooManyValues };

struct ParsedJson {
  nlohmann::json value;  // discarded unless fault is none
  JsonFault fault = JsonFault::none;
};

// Parses one JSON text of any top-level value. A NUL byte anywhere is a
// syntax error (the parser would stop reading at it and take what came
// before); a leading byte-order mark is skipped.
ParsedJson parseJsonText(std::string_view text);

// Parse JSON text whose top level is an object or an array; nullopt on a
// syntax error, on other top-level values, on nesting beyond maxNesting or
// on more than maxValues values.
std::optional<nlohmann::json> parseJson(std::string_view text);

// The text without a leading UTF-8 byte-order mark.
std::string_view withoutBom(std::string_view text);

// Whether the text nests arrays and objects deeper than maxNesting (the one
// refusal of parseJson that is not a syntax error).
bool nestedTooDeep(std::string_view text);

}  // namespace dunlin
