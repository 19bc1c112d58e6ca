#include "vision/line_split.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "vision/band_reader.h"
#include "vision/bands.h"
#include "vision/image_limits.h"
#include "vision/latin_reading.h"
#include "vision/page_level.h"

namespace dunlin {
namespace {

std::atomic<bool> splitOn{false};

// As a blank row (bands.h): luminance steps this small are page, not ink.
constexpr int inkStep = 12;

bool latinEnd(unsigned char c) { return c < 0x80 && c != ' '; }

}  // namespace

void setLineSplit(bool on) { splitOn = on; }
bool lineSplit() { return splitOn; }

bool splitsBandsOf(const Reading& reading) { return reading.pageSegMode == 6; }

std::vector<Piece> linePieces(const Bitmap& band, double scale, std::size_t most) {
  const int W = band.width, H = band.height;
  if (most < 2 || !(scale > 0) || W < 2 || H < 2) return {};
  if (band.rgba.size() < static_cast<std::size_t>(W) * H * 4) return {};
  // One line: its ink rows run without a blank row between them.
  int top = -1, bottom = -1;
  bool gapped = false;
  for (int y = 0; y < H; ++y) {
    if (blankRow(band, y, BandCut{})) continue;
    if (bottom >= 0 && bottom < y) gapped = true;
    if (top < 0) top = y;
    bottom = y + 1;
  }
  if (top < 0 || gapped || bottom - top < 2) return {};

  std::vector<int> lum(static_cast<std::size_t>(W) * (bottom - top));
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < W; ++x)
      lum[static_cast<std::size_t>(y - top) * W + x] =
          luminance(band.row(y) + static_cast<std::size_t>(x) * 4);
  // A blank column is the same all down the line's rows: page, or a
  // bubble's side, but no stroke.
  std::vector<bool> ink(W, false);
  for (int x = 0; x < W; ++x)
    for (int y = 1; y < bottom - top && !ink[x]; ++y)
      ink[x] = std::abs(lum[static_cast<std::size_t>(y) * W + x] -
                        lum[static_cast<std::size_t>(y - 1) * W + x]) > inkStep;
  int left = 0, right = W;
  while (left < W && !ink[left]) ++left;
  while (right > left && !ink[right - 1]) --right;
  const double span = right - left;
  const std::size_t gain = static_cast<std::size_t>(span / scale / minPiecePoints);
  const std::size_t n = std::min(most, gain);
  if (n < 2) return {};

  // The middles of the blank gaps wide enough to be between words.
  const double minGap = gapOfHeight * (bottom - top);
  std::vector<int> cuts;
  for (int x = left; x < right;) {
    if (ink[x]) {
      ++x;
      continue;
    }
    int end = x;
    while (end < right && !ink[end]) ++end;
    if (end - x >= minGap) cuts.push_back((x + end) / 2);
    x = end;
  }
  // Each piece holds half a piece's worth of ink at least: a lone mark at
  // the line's end reads otherwise than beside its neighbours.
  const double least = minPiecePoints * scale / 2;
  std::erase_if(cuts, [&](int c) { return c - left < least || right - c < least; });
  std::vector<int> chosen;
  for (std::size_t k = 1; k < n && !cuts.empty(); ++k) {
    const double target = left + span * static_cast<double>(k) / static_cast<double>(n);
    const auto best = std::min_element(cuts.begin(), cuts.end(), [&](int a, int b) {
      return std::abs(a - target) < std::abs(b - target);
    });
    if (chosen.empty() || *best - chosen.back() >= least) chosen.push_back(*best);
  }
  if (chosen.empty()) return {};
  // The page beyond the line's ends is left out, but for a margin as a
  // band keeps: the engine's time grows with the pixels it is shown.
  const int margin = static_cast<int>(std::lround(BandCut{}.margin * scale));
  std::vector<Piece> pieces;
  int from = std::max(0, left - margin);
  for (int c : chosen) {
    pieces.push_back({from, c});
    from = c;
  }
  pieces.push_back({from, std::min(W, right + margin)});
  return pieces;
}

Bitmap columns(const Bitmap& band, const Piece& piece) {
  const int w = piece.right - piece.left;
  Bitmap out(w, band.height);
  for (int y = 0; y < band.height; ++y)
    std::memcpy(out.row(y), band.row(y) + static_cast<std::size_t>(piece.left) * 4,
                static_cast<std::size_t>(w) * 4);
  return out;
}

std::optional<Recognition> joinPieces(const std::vector<Recognition>& reads,
                                      const std::vector<Piece>& pieces, int bandWidth) {
  if (reads.size() != pieces.size() || reads.empty() || bandWidth < 1) return std::nullopt;
  std::string text;
  double conf = 1, minX = 1, maxX = 0, minY = 1, maxY = 0;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const Recognition& r = reads[i];
    if (r.error || r.observations.size() != 1 || !r.observations[0].best) return std::nullopt;
    const Observation& o = r.observations[0];
    const std::string& t = o.best->text;
    if (t.empty()) return std::nullopt;
    // Every cut is at a gap a word wide: the engine spaces it after a
    // Latin character or sign, and after a wide one writes nothing.
    if (!text.empty() && latinEnd(static_cast<unsigned char>(text.back()))) text += ' ';
    text += t;
    conf = std::min(conf, o.best->conf);
    const double w = pieces[i].right - pieces[i].left;
    minX = std::min(minX, (pieces[i].left + o.box.minX() * w) / bandWidth);
    maxX = std::max(maxX, (pieces[i].left + o.box.maxX() * w) / bandWidth);
    minY = std::min(minY, o.box.minY());
    maxY = std::max(maxY, o.box.maxY());
  }
  // A Latin line may be read again by the Latin model, as its confidence
  // and box decide: only the whole line's are sure to be the whole line's.
  if (latinOnly(text)) return std::nullopt;
  Recognition out;
  out.observations.push_back(
      {Candidate{std::move(text), conf}, {minX, minY, maxX - minX, maxY - minY}});
  return out;
}

std::optional<Recognition> readInPieces(
    const Bitmap& band, const std::vector<Piece>& pieces,
    const std::function<Recognition(std::size_t, const Bitmap&)>& read) {
  std::vector<Recognition> reads(pieces.size());
  auto one = [&](std::size_t i) {
    try {
      reads[i] = read(i, columns(band, pieces[i]));
    } catch (const std::exception& e) {
      reads[i] = {std::string("text recognition failed: ") + e.what(), {}};
    }
  };
  std::vector<std::thread> threads;
  bool started = true;
  for (std::size_t i = 1; i < pieces.size() && started; ++i) try {
      threads.emplace_back(one, i);
    } catch (const std::system_error&) {
      started = false;
    }
  if (started) one(0);
  for (std::thread& t : threads) t.join();
  if (!started) return std::nullopt;
  return joinPieces(reads, pieces, band.width);
}

std::optional<Recognition> readSplit(BandShared& shared, Recognizer& own, const Bitmap& band,
                                     double factor, double pixelsPerPoint, const Reading& reading,
                                     const std::function<RecognitionStop()>& stop) {
  const std::vector<Piece> could = linePieces(band, pixelsPerPoint, maxReadingEngines);
  if (could.size() < 2) return std::nullopt;
  // Helpers only as the budget allows and only among the warm engines: a
  // cold one would cost more than the whole line. What is taken of the
  // budget is given back however this ends.
  struct Taken {
    EngineBudget& budget;
    std::size_t n = 0;
    ~Taken() {
      for (; n > 0; --n) budget.give();
    }
  } held{shared.budget};
  while (held.n + 1 < could.size() && shared.budget.tryTake()) ++held.n;
  RecognizerPool::Lease helpers = RecognizerPool::checkoutIdle(shared.engines, held.n);
  for (; held.n > helpers.size(); --held.n) shared.budget.give();
  const std::size_t taken = helpers.size();
  std::optional<Recognition> out;
  const std::vector<Piece> pieces =
      taken == could.size() - 1 ? could : linePieces(band, pixelsPerPoint, taken + 1);
  if (pieces.size() >= 2 && pieces.size() <= taken + 1)
    out = readInPieces(band, pieces, [&](std::size_t i, const Bitmap& piece) {
      Recognizer& engine = i == 0 ? own : helpers[i - 1];
      int w = piece.width, h = piece.height;
      const double bw = std::trunc(w * factor), bh = std::trunc(h * factor);
      if (factor > 1 &&
          imageSizeAllowed(static_cast<std::int64_t>(bw), static_cast<std::int64_t>(bh))) {
        w = static_cast<int>(bw);
        h = static_cast<int>(bh);
      }
      engine.stopWhen(stop());
      return engine.recognizeAs(piece, w, h, pixelsPerPoint, reading);
    });
  return out;
}

}  // namespace dunlin
