#include "text_fit.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace dunlin::sim {
namespace {

// Width of one character in ems.
double ems(UChar32 c) {
  if (c < 0x20 || c == 0x200b || c == 0x200d || c == 0xfe0f || (c >= 0x300 && c < 0x370)) return 0;
  if (c == ' ') return 0.32;
  if (c < 0x80) {
    std::string_view narrow = "il|!.,;:'`j()[]{}";
    if (narrow.find(static_cast<char>(c)) != std::string_view::npos) return 0.34;
    if (c == 'M' || c == 'W' || c == '@' || c == '%') return 0.95;
    if (c == 'm' || c == 'w') return 0.86;
    if (c >= 'A' && c <= 'Z') return 0.7;
    if (c >= '0' && c <= '9') return 0.6;
    return 0.58;
  }
  if (c >= 0x1100) return 1.0;  // Hangul, CJK, full-width forms, emoji
  return 0.62;
}

struct Char {
  std::size_t begin, end;
  double width;
};

// Calls `each(Char)` for the characters of `text` in order until it returns
// false: no record of the whole text is kept, however long it is.
template <class Each>
void forEachChar(std::string_view text, double fontSize, Each each) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const std::size_t start = i;
    UChar32 c;
    // The macro's index is 32 bits: step through the text in windows of it.
    const std::size_t window = std::min<std::size_t>(n - i, 1 << 30);
    std::int32_t at = 0;
    U8_NEXT(s + i, at, static_cast<std::int32_t>(window), c);
    i += static_cast<std::size_t>(at);
    if (!each(Char{start, i, (c < 0 ? 1.0 : ems(c)) * fontSize})) return;
  }
}

std::vector<Char> charsOf(std::string_view text, double fontSize) {
  std::vector<Char> out;
  forEachChar(text, fontSize, [&](const Char& c) {
    out.push_back(c);
    return true;
  });
  return out;
}

void wrapParagraph(std::string_view text, double fontSize, double maxWidth,
                   std::vector<std::string>& lines) {
  std::vector<Char> chars = charsOf(text, fontSize);
  const std::size_t n = chars.size();
  auto isSpace = [&](std::size_t i) { return text[chars[i].begin] == ' '; };
  auto cut = [&](std::size_t from, std::size_t to) {
    std::size_t b = chars[from].begin, e = to < n ? chars[to].begin : text.size();
    lines.emplace_back(text.substr(b, e - b));
  };
  std::size_t first = 0;
  while (first < n) {
    double width = 0;
    std::size_t i = first, lastSpace = n;
    for (; i < n; ++i) {
      if (i > first && width + chars[i].width > maxWidth) break;
      if (i > first && isSpace(i)) lastSpace = i;
      width += chars[i].width;
    }
    if (i == n) {
      cut(first, n);
      first = n;
    } else if (isSpace(i)) {
      cut(first, i);
      first = i + 1;
    } else if (lastSpace != n) {
      cut(first, lastSpace);
      first = lastSpace + 1;
    } else {
      cut(first, i);
      first = i;
    }
  }
}

}  // namespace

double textWidth(std::string_view text, double fontSize) {
  double w = 0;
  forEachChar(text, fontSize, [&](const Char& c) {
    w += c.width;
    return true;
  });
  return w;
}

std::string ellipsize(std::string_view text, double fontSize, double maxWidth) {
  // Read only as far as can be drawn: past `maxWidth` the rest is cut off.
  const double room = maxWidth - textWidth("…", fontSize);
  double used = 0;
  std::size_t end = 0;  // of the beginning that fits with "…" after it
  bool fits = true;
  forEachChar(text, fontSize, [&](const Char& c) {
    used += c.width;
    if (used <= room) end = c.end;
    if (used > maxWidth) fits = false;
    return fits;
  });
  if (fits) return std::string(text);
  return std::string(text.substr(0, end)) + "…";
}

std::vector<std::string> wrapText(std::string_view text, double fontSize, double maxWidth) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (para.empty())
      lines.emplace_back();
    else
      wrapParagraph(para, fontSize, maxWidth, lines);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace dunlin::sim
