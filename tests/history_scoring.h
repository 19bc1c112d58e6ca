// Scores a history read against the simulator's truth of the whole
// conversation: the two lists, both oldest first, are aligned so that the
// most characters agree (a message missed or read twice shifts nothing
// after it), and each true message counts as found when it is aligned with
// one that reads at least half like it, and right when that one has its
// side. Characters are compared in code points, without white space (the
// recognizer may space Latin text otherwise) and in compatibility forms
// (NFKC: a full-width colon drawn in a Chinese sentence reads as ":").
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "vision_scoring.h"

namespace dunlin::testing {

struct HistoryScore {
  int messages = 0, found = 0, sideRight = 0, extra = 0;
  long chars = 0, charsRight = 0;
  std::vector<std::string> faults;

  double foundShare() const { return messages ? static_cast<double>(found) / messages : 1; }
  double charShare() const { return chars ? static_cast<double>(charsRight) / chars : 1; }
};

// Code points after NFKC (full-width forms as their plain ones), blanks left
// out.
inline std::u32string foldedCodePoints(const std::string& text) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(err);
  std::string s = text;
  if (U_SUCCESS(err)) {
    const icu::UnicodeString folded = nfkc->normalize(icu::UnicodeString::fromUTF8(text), err);
    if (U_SUCCESS(err)) s.clear(), folded.toUTF8String(s);
  }
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3f);
    if (cp != U' ' && cp != U'\n' && cp != U'\t' && cp != 0x3000) out += cp;
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// What a message read as, to compare with the true one: a product card's
// truth is its title, which the card shows before its price.
inline std::u32string readOf(const nlohmann::json& truth, const nlohmann::json& got) {
  std::u32string read = foldedCodePoints(got.value("text", ""));
  if (truth.value("kind", "") == "product")
    read = read.substr(0, std::min(read.size(), foldedCodePoints(truth.value("text", "")).size()));
  return read;
}

// `truth`: the simulator's list of every message (time stamps, which the
// history folds into the message below them, are left out); `got`: the
// history's "messages".
inline HistoryScore scoreHistory(const nlohmann::json& truth, const nlohmann::json& got) {
  std::vector<const nlohmann::json*> want;
  for (const nlohmann::json& t : truth)
    if (t.value("kind", "") != "time") want.push_back(&t);
  const std::size_t n = want.size(), m = got.size();
  // Characters agreeing when true message i is read as message j; -1: no match.
  auto agree = [&](std::size_t i, std::size_t j) -> long {
    const nlohmann::json& t = *want[i];
    const nlohmann::json& g = got[j];
    if (t.value("kind", "") == "picture") return g.value("picture", false) ? 1 : -1;
    const std::u32string a = foldedCodePoints(t.value("text", "")), b = readOf(t, g);
    const long right = static_cast<long>(a.size()) - static_cast<long>(editDistance(a, b));
    return right * 2 >= static_cast<long>(a.size()) && !a.empty() ? std::max(right, 1L) : -1;
  };
  std::vector<std::vector<long>> best(n + 1, std::vector<long>(m + 1, 0));
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      best[i][j] = std::max(best[i - 1][j], best[i][j - 1]);
      if (const long a = agree(i - 1, j - 1); a >= 0)
        best[i][j] = std::max(best[i][j], best[i - 1][j - 1] + a);
    }
  HistoryScore s;
  s.messages = static_cast<int>(n);
  for (const nlohmann::json* t : want)
    if (t->value("kind", "") != "picture")
      s.chars += static_cast<long>(foldedCodePoints(t->value("text", "")).size());
  std::vector<int> matchOf(n, -1);
  for (std::size_t i = n, j = m; i > 0 && j > 0;) {
    const long a = agree(i - 1, j - 1);
    if (a >= 0 && best[i][j] == best[i - 1][j - 1] + a) {
      matchOf[i - 1] = static_cast<int>(j - 1);
      --i, --j;
    } else if (best[i][j] == best[i - 1][j]) {
      --i;
    } else {
      --j;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const nlohmann::json& t = *want[i];
    const std::string what = t.value("side", "") + " \"" + t.value("text", "") + "\"";
    if (matchOf[i] < 0) {
      s.faults.push_back("missed " + what);
      continue;
    }
    ++s.found;
    const nlohmann::json& g = got[static_cast<std::size_t>(matchOf[i])];
    if (g.value("side", "") == t.value("side", ""))
      ++s.sideRight;
    else
      s.faults.push_back("side of " + what + ": " + g.value("side", ""));
    if (t.value("kind", "") != "picture") {
      const std::u32string a = foldedCodePoints(t.value("text", "")), b = readOf(t, g);
      s.charsRight += static_cast<long>(a.size()) -
                      std::min(static_cast<long>(a.size()), static_cast<long>(editDistance(a, b)));
      if (a != b) s.faults.push_back("read " + what + " as \"" + g.value("text", "") + "\"");
    }
  }
  s.extra = static_cast<int>(m) - s.found;
  return s;
}

}  // namespace dunlin::testing
