// Whether a recognised message is a given reply. Recognition misreads, so the
// two are compared in a folded form; the folding only ever makes equal what
// the screen draws alike, so that no other reply can pass for this one:
//
//   - compatibility forms folded (Unicode NFKC: full-width letters, digits
//     and punctuation become their plain forms, "…" becomes "...");
//   - white space dropped (recognition inserts and loses it at line breaks);
//   - punctuation and symbols dropped (emoji included, which recognition
//     cannot read), except those next to a digit ("1.5", "50%", "¥189", "10:30"
//     keep theirs) and currency signs anywhere;
//   - glyphs a chat font draws alike count as one: 0 O o, 1 l I, 5 S s, 2 Z z,
//     8 B, c C, k K, p P, u U, v V, w W, x X, 已 己 巳, 未 末, 人 入, 土 士,
//     日 曰, 戊 戌 戍, 拨 拔, 候 侯, 汨 汩.
//
// No character may be missing, added or replaced by another beyond that.
// A message that is not the reply but lies close to it (at most one edit in
// three characters, or holding it, or held by it, at half its length or
// more) is `near`: it may be the reply misread, so it proves neither
// presence nor absence.
#pragma once

#include <string>

namespace dunlin {

enum class ReplyMatch { same, near, other };

ReplyMatch matchReply(const std::string& recognised, const std::string& reply);

// The folded form both sides are compared in, as UTF-8 (for tests and
// reports).
std::string foldedReply(const std::string& text);

}  // namespace dunlin
