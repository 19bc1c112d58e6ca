// A second reading by a model of Latin script, of what the main (simplified
// Chinese) model reads as Latin script only and is unsure of. The Chinese
// model cannot write every sign a Latin line holds: it has no "¥", so a
// price reads "Y189.00". And a band of one small sign (a "~" wrapped onto a
// line of its own) is no text at all to it. The Latin model is asked only
// about such lines, each cut out of its band and read as one line, and its
// reading is kept where it is surer than the first. Nothing is corrected by
// a table: a sign is written only by a model that reads it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "seam/bitmap.h"
#include "vision/recognizer.h"
#include "vision/recognizer_pool.h"

namespace dunlin {

// Whether `text` is Latin script only: printable ASCII, at least one
// character that is not a space.
bool latinOnly(const std::string& text);

// A line of Latin script only that the main model is less sure of than
// this is asked about. Where it meets a sign it cannot write it is unsure:
// it read the "¥" of "¥189.00" as "Y" at 0.00 to 0.70 over the pixel
// densities measured, while the names and times of a conversation list,
// which it reads right, come at 0.70 to 0.97.
inline constexpr double latinDoubt = 0.85;
bool doubtedLatin(const Observation& line);

// Whether readLatinAgain would ask the Latin model anything about `read`.
bool wantsLatinReading(const Recognition& read);

// The least confidence a Latin reading needs where the main model found no
// text at all (where it did, being surer than that reading is enough).
inline constexpr double latinFloor = 0.6;

// How the band was read, for reading parts of it the same way.
struct BandView {
  double pixelsPerPoint = 2;  // of `band`
  double factor = 1;          // the enlargement the main model read it at
  Reading reading;            // the page's level as the main model had it
};

// Reads again with `latin` what `read` (the main model's reading of `band`,
// observations normalised to the band) has of doubted Latin lines: each
// such line, cut from the band with a margin; the whole band when `read`
// has no line at all. Each reading by `latin` that is surer replaces the line's
// text and confidence (its box stays the main model's); one of the whole
// band is added when its confidence reaches latinFloor. When `latin` gives
// up at the region's deadline or cancellation, that is the band's outcome;
// any other failure of `latin` leaves `read` as it was.
void readLatinAgain(Recognition& read, const Bitmap& band, const BandView& view, Recognizer& latin);

// The Latin engine of a process, shared by every band of every region. One
// engine at a time: it is asked about a few short lines, and each engine
// keeps tens of megabytes. Thread-safe.
class LatinReader {
 public:
  explicit LatinReader(std::shared_ptr<RecognizerPool> engines) : engines_(std::move(engines)) {}

  // The first time it is called, starts making the engine ready on a thread
  // of its own (the caller joins it): a cold engine takes longer to start
  // than the lines it is asked about take to read, and the Chinese engines
  // have bands to read meanwhile. Afterwards, and when no thread can be
  // started, a thread that is not joinable.
  std::thread warmUp();

  // readLatinAgain with the engine, when its turn comes, stopping at `stop`.
  void readAgain(Recognition& read, const Bitmap& band, const BandView& view, RecognitionStop stop);

  // Recognizer::recognizeAs by the engine, when its turn comes, stopping at
  // `stop`; none where no engine could be had.
  std::optional<Recognition> recognizeAs(const Bitmap& image, int width, int height,
                                         double pixelsPerPoint, const Reading& reading,
                                         RecognitionStop stop);

 private:
  std::shared_ptr<RecognizerPool> engines_;
  std::mutex turn_;
  std::atomic<bool> warmed_{false};
};

}  // namespace dunlin
