// Unicode chores of the line protocol.
#pragma once

#include <string>
#include <string_view>

namespace dunlin {

// The bytes as valid UTF-8: every ill-formed sequence becomes U+FFFD.
std::string repairUtf8(std::string_view bytes);

// Without leading and trailing tabs and space separators (category Zs); line
// breaks and other controls stay. The input must be valid UTF-8.
std::string_view trimSpaces(std::string_view text);

// User-perceived characters (extended grapheme clusters) of valid UTF-8.
std::size_t graphemeCount(std::string_view text);

}  // namespace dunlin
