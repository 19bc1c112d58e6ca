// The text of a member as it stands in a JSON object's text: numbers keep
// the digits they were written with (nlohmann reads an integer beyond 64 bits
// as a rounded double, and -0 as 0).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dunlin {

// Where the value of the top-level member `key` lies in `objectText`, well-
// formed JSON text of an object: its offset and length. The last such member
// when the key repeats (the one the parser keeps); nullopt without one.
struct Span {
  std::size_t at = 0, size = 0;
};
std::optional<Span> rawMember(std::string_view objectText, std::string_view key);

// `line` (an outcome's one-line text) with the value of its top-level `key`
// replaced by `raw`; unchanged without such a member.
std::string withRawMember(std::string line, std::string_view key, std::string_view raw);

}  // namespace dunlin
