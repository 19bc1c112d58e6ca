/*
 * Compares two texts after folding each to a list of code points in which look-alike glyphs share
 * one value and white space is gone, as is punctuation away from digits. Equal folds are the same
 * reply; otherwise a bounded edit distance, then containment, decides between near and other.
 * foldedReply goes through the same folding, so it shows what the comparison works on.
 */
#include "commands/reply_match.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <vector>

#include "base/edit_distance.h"

namespace dunlin {
namespace {

// Classes of glyphs drawn alike; each maps to its first member.
constexpr const char* alike[] = {"0Oo",  "1lI",  "5Ss",  "2Zz",    "8B",   "cC",     "kK",
                                 "pP",   "uU",   "vV",   "wW",     "xX",   "已己巳", "未末",
                                 "人入", "土士", "日曰", "戊戌戍", "拨拔", "候侯",   "汨汩"};

// Built once, on first use. "O" and "o" lead to "0" and "l" to "1", so "lO" and "10" fold alike.
const std::map<UChar32, UChar32>& alikeMap() {
  static const std::map<UChar32, UChar32> m = [] {
    std::map<UChar32, UChar32> out;
    for (const char* cls : alike) {
      const icu::UnicodeString s = icu::UnicodeString::fromUTF8(cls);
      const UChar32 first = s.char32At(0);
      for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out[s.char32At(i)] = first;
    }
    return out;
  }();
  return m;
}

bool punctuationOrSymbol(UChar32 c) {
  const int8_t t = u_charType(c);
  return t == U_DASH_PUNCTUATION || t == U_START_PUNCTUATION || t == U_END_PUNCTUATION ||
         t == U_CONNECTOR_PUNCTUATION || t == U_OTHER_PUNCTUATION || t == U_INITIAL_PUNCTUATION ||
         t == U_FINAL_PUNCTUATION || t == U_MATH_SYMBOL || t == U_MODIFIER_SYMBOL ||
         t == U_OTHER_SYMBOL;
}

// Marks and format characters that ride on what they follow (variation
// selectors, joiners of emoji sequences, skin tones are symbols already).
bool rider(UChar32 c) {
  const int8_t t = u_charType(c);
  return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_FORMAT_CHAR;
}

// Normalises, drops white space, then drops symbols and merges look-alikes: "OK, go!" becomes
// "0kg0". If normalisation fails, the text goes on as it came.
std::vector<UChar32> fold(const std::string& text) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(err);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  if (U_SUCCESS(err)) {
    icu::UnicodeString n = nfkc->normalize(s, err);
    if (U_SUCCESS(err)) s = n;
  }
  std::vector<UChar32> cps;
  // White space goes before the digit test, so in "5 %" the sign is next to the 5 and stays.
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    const UChar32 c = s.char32At(i);
    if (!u_isUWhiteSpace(c)) cps.push_back(c);
  }
  std::vector<UChar32> out;
  bool droppedLast = false;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const UChar32 c = cps[i];
    if (rider(c)) {
      // A variation selector after a dropped emoji goes with it; after a kept character it stays.
      if (!droppedLast) out.push_back(c);
      continue;
    }
    if (u_charType(c) != U_CURRENCY_SYMBOL && punctuationOrSymbol(c)) {
      const bool byDigit =
          (i > 0 && u_isdigit(cps[i - 1])) || (i + 1 < cps.size() && u_isdigit(cps[i + 1]));
      if (!byDigit) {
        droppedLast = true;
        continue;
      }
    }
    droppedLast = false;
    auto it = alikeMap().find(c);
    out.push_back(it == alikeMap().end() ? c : it->second);
  }
  return out;
}

bool holds(const std::vector<UChar32>& whole, const std::vector<UChar32>& part) {
  // std::search finds an empty sequence anywhere, so an empty part is refused first.
  return !part.empty() &&
         std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

}  // namespace

std::string foldedReply(const std::string& text) {
  std::string out;
  for (UChar32 c : fold(text)) icu::UnicodeString(c).toUTF8String(out);
  return out;
}

ReplyMatch matchReply(const std::string& recognised, const std::string& reply) {
  const std::vector<UChar32> seen = fold(recognised), want = fold(reply);
  if (seen == want) return ReplyMatch::same;
  if (seen.empty() || want.empty()) return ReplyMatch::other;
  const std::size_t longer = std::max(seen.size(), want.size());
  // With 10 characters 3 edits pass (9 <= 10) and 4 do not (12 > 10). The floor of 3 allows one
  // edit in texts of one or two characters.
  if (editDistance(seen, want) * 3 <= std::max<std::size_t>(longer, 3)) return ReplyMatch::near;
  // A bubble cut at the region's edge, or two bubbles read as one.
  const std::size_t shorter = std::min(seen.size(), want.size());
  // With 10 characters in the longer text, a contained 5 is enough (10 >= 10) and 4 is not.
  if (shorter * 2 >= longer && (holds(seen, want) || holds(want, seen))) return ReplyMatch::near;
  return ReplyMatch::other;
}

}  // namespace dunlin
