// One line of text read in pieces on several engines at once. An engine's
// time on a line grows with its width, and a bot cycle's new message is one
// band: the engines idle meanwhile read its pieces side by side. A piece
// ends only at a wide blank gap (a word gap, or the page beside full-width
// punctuation), never between two strokes that may belong to one glyph.
// The engine reads some pieces otherwise than it reads the same glyphs
// within the whole line (a glyph, a space), so this is off by default.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "seam/bitmap.h"
#include "vision/recognizer.h"

namespace dunlin {

// Whether band readers made from now on read long lines in pieces: off
// unless set (docs/testing.md has where it is measured).
void setLineSplit(bool on);
bool lineSplit();

// Whether bands read so may be read in pieces: those read as one block of
// text (page segmentation 6) give one line per line; sparse text gives one
// per group of words, which joined pieces would merge.
bool splitsBandsOf(const Reading& reading);

// Columns [left, right) of a band's pixels.
struct Piece {
  int left = 0, right = 0;
};

// Points of ink a piece should hold at least for the pieces to gain on the
// engines' fixed cost per reading.
inline constexpr double minPiecePoints = 60;

// Where `band` (a band's pixels, pictures painted over, `scale` pixels per
// point) may be read in at most `most` pieces: empty when it is not one
// line, holds no safe gap, or is too short to gain. The pieces cover the
// line from a band's margin before its first ink to one after its last,
// each cut in the middle of a blank gap at least `gapOfHeight` times the
// line's ink height wide, each holding half of minPiecePoints of it.
inline constexpr double gapOfHeight = 0.5;
std::vector<Piece> linePieces(const Bitmap& band, double scale, std::size_t most);

// Columns [left, right) of `band`.
Bitmap columns(const Bitmap& band, const Piece& piece);

// The pieces' readings (each normalised to its piece) as one reading of the
// whole band `bandWidth` pixels wide: one line, the pieces' text joined (a
// space after a Latin character, none after a wide one), its box
// the pieces' boxes' union. None when a piece did not read as exactly one
// line or failed, and when the text is Latin script only (the Latin model
// may read such a line again, as the whole line's confidence decides): the
// caller reads the whole line then.
std::optional<Recognition> joinPieces(const std::vector<Recognition>& reads,
                                      const std::vector<Piece>& pieces, int bandWidth);

// Reads `band` in `pieces`, piece i by read(i, pixels of piece i), pieces
// after the first on threads of their own, then joins them; none as
// joinPieces, or when a thread could not be started.
std::optional<Recognition> readInPieces(
    const Bitmap& band, const std::vector<Piece>& pieces,
    const std::function<Recognition(std::size_t, const Bitmap&)>& read);

struct BandShared;

// A band of a region read in pieces where it gains: `band` its pixels, read
// by `own` and by as many idle engines of `shared` as its budget allows,
// each piece enlarged by `factor`, each reading stopping at stop(). None
// where the band is not split (not long enough, no safe gap, no engine to
// spare) or the pieces did not join: the caller reads it whole.
std::optional<Recognition> readSplit(BandShared& shared, Recognizer& own, const Bitmap& band,
                                     double factor, double pixelsPerPoint, const Reading& reading,
                                     const std::function<RecognitionStop()>& stop);

}  // namespace dunlin
