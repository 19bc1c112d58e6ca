// A band with an emoji painted out shows a blank gap where the emoji was, a
// gap wider than any between the glyphs of a line, and the engine writes a
// mark at the start of the text after it ("好的”谢谢" for "好的👌谢谢"). Read in
// pieces cut at the emoji, each piece reads as the text it holds, and the
// pieces' texts join into the line without the emoji.
#pragma once

#include <vector>

#include "seam/bitmap.h"
#include "vision/emoji_areas.h"
#include "vision/line_split.h"

namespace dunlin {

// Whether band readers made from now on read bands with emoji in pieces: on
// unless set off (the benchmark measures both in one run).
void setEmojiPieces(bool on);
bool emojiPieces();

// The pieces of `band` (rows `top` on of its region, `scale` pixels per
// point) beside and between the emoji of `emoji` (boxes in the region's
// points) whose middle lies in the band's rows: the columns left of, right
// of and between them, each trimmed to its ink but for a band's margin.
// Empty where no such emoji lies in the band, or no piece holds ink.
std::vector<Piece> piecesAroundEmoji(const Bitmap& band, int top, double scale,
                                     const std::vector<EmojiArea>& emoji);

}  // namespace dunlin
