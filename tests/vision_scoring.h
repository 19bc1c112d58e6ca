// Character accuracy of recognised lines against drawn ground truth.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/edit_distance.h"
#include "seam/geometry.h"
#include "vision/line.h"

namespace dunlin::testing {

// Code points of UTF-8 text without white space (spaces between words are
// not scored: the Chinese model does not write them), full-width forms folded
// to their ASCII twins ("：" and ":" are one character to a reader).
inline std::u32string codePoints(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x3f >> (n - 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
    i += n;
    if (cp >= 0xff01 && cp <= 0xff5e) cp -= 0xfee0;
    if (cp == 0xffe5) cp = 0xa5;
    if (cp != ' ' && cp != '\t' && cp != 0x3000) out += cp;
  }
  return out;
}

struct Score {
  std::size_t truthChars = 0;
  std::size_t errors = 0;  // edits on matched lines plus every stray character
  double accuracy() const { return truthChars ? 1.0 - double(errors) / truthChars : 0; }
};

// Each recognised line belongs to the truth line its centre falls in (within
// `slack` points); a truth line reads as the concatenation of its lines in x
// order. Lines that belong to no truth line count as errors.
inline Score score(const std::vector<std::pair<std::string, Rect>>& truth,
                   const std::vector<Line>& lines, const Rect& region, double slack = 4) {
  Score s;
  std::vector<bool> used(lines.size(), false);
  for (const auto& [text, box] : truth) {
    if (box.midX() < region.minX() || box.midX() > region.maxX() || box.midY() < region.minY() ||
        box.midY() > region.maxY())
      continue;
    std::vector<std::pair<double, std::string>> parts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Rect& b = lines[i].box;
      if (!used[i] && b.midX() >= box.minX() - slack && b.midX() <= box.maxX() + slack &&
          b.midY() >= box.minY() - slack && b.midY() <= box.maxY() + slack) {
        used[i] = true;
        parts.push_back({b.x, lines[i].text});
      }
    }
    std::sort(parts.begin(), parts.end());
    std::string read;
    for (auto& p : parts) read += p.second;
    const std::u32string want = codePoints(text);
    s.truthChars += want.size();
    s.errors += editDistance(want, codePoints(read));
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!used[i]) s.errors += codePoints(lines[i].text).size();
  return s;
}

}  // namespace dunlin::testing
