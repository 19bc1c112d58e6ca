#include "host/raw_member.h"

#include <nlohmann/json.hpp>

namespace dunlin {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpaces(std::string_view s, std::size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

// Past the string that starts with the quote at i.
std::size_t pastString(std::string_view s, std::size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\')
      ++i;
    else if (s[i] == '"')
      return i + 1;
  }
  return s.size();
}

// Past the value that starts at i: at the ',' or closing bracket after it.
std::size_t pastValue(std::string_view s, std::size_t i) {
  int depth = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      i = pastString(s, i) - 1;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return i;
      --depth;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return s.size();
}

bool keyIs(std::string_view quoted, std::string_view key) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return inner == key;
  const nlohmann::json k = nlohmann::json::parse(quoted, nullptr, false);
  return k.is_string() && k.get_ref<const std::string&>() == key;
}

}  // namespace

std::optional<Span> rawMember(std::string_view s, std::string_view key) {
  std::optional<Span> found;
  std::size_t i = skipSpaces(s, 0);
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  ++i;
  for (;;) {
    i = skipSpaces(s, i);
    if (i >= s.size() || s[i] != '"') return found;
    const std::size_t keyEnd = pastString(s, i);
    const bool wanted = keyIs(s.substr(i, keyEnd - i), key);
    i = skipSpaces(s, keyEnd);
    if (i >= s.size() || s[i] != ':') return found;
    const std::size_t valueAt = skipSpaces(s, i + 1);
    std::size_t end = pastValue(s, valueAt);
    i = end;
    while (end > valueAt && isSpace(s[end - 1])) --end;
    if (wanted) found = Span{valueAt, end - valueAt};
    if (i >= s.size() || s[i] != ',') return found;
    ++i;
  }
}

std::string withRawMember(std::string line, std::string_view key, std::string_view raw) {
  if (std::optional<Span> v = rawMember(line, key)) line.replace(v->at, v->size, raw);
  return line;
}

}  // namespace dunlin
