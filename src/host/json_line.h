// The one-line JSON form of outcomes, and the guarded reader of requests.
#pragma once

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

// Parse JSON text whose top level is an object or an array; nullopt on a
// syntax error, on other top-level values, or on nesting beyond maxNesting.
std::optional<nlohmann::json> parseJson(std::string_view text);

// Whether the text nests arrays and objects deeper than maxNesting (the one
// refusal of parseJson that is not a syntax error).
bool nestedTooDeep(std::string_view text);

}  // namespace dunlin
