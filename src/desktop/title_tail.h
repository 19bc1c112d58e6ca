// Whether a window title ends with a tail, compared in whole characters.
#pragma once

#include <string_view>

namespace dunlin {

// True when `text` ends with the bytes of `tail` and the tail begins on a
// boundary of user-perceived characters (extended grapheme clusters) of the
// whole text: a prepending mark or a joiner just before the tail, or a
// combining mark that is the tail's first character, makes a character that
// straddles the cut, so the text does not end with the tail. No trimming, no
// case folding. Ill-formed UTF-8 counts its bad bytes as U+FFFD.
bool endsWithWhole(std::string_view text, std::string_view tail);

}  // namespace dunlin
