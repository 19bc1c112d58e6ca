// Reading a region band by band: each band of text lines (see bands.h) is
// read on its own, the bands that must be read spread over several engines
// at once, and, with a cache, a band already read (the same pixels anywhere
// in the region) is not read again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "vision/band_cache.h"
#include "vision/bands.h"
#include "vision/emoji_areas.h"
#include "vision/latin_reading.h"
#include "vision/recognizer.h"
#include "vision/recognizer_pool.h"

namespace dunlin {

// How a kind of region reads best, measured on the simulator's scenes and a
// drawn chat window: the pixel density the engine reads at (a capture of
// fewer pixels per point is enlarged to it, one of more is read as it is,
// whatever enlargement the caller asked for), its page segmentation, and
// where the region is cut into bands.
struct KindReading {
  double pixelsPerPoint = 2;
  // Where set, the density a capture of about one pixel per point (below
  // 1.5) is enlarged to instead: strokes of one pixel enlarged twice blur
  // into their neighbours more than the engine reads past.
  double fromOnePixel = 0;
  int pageSegMode = -1;  // -1: the engine's own (sparse text)
  BandCut cut;
  // Bubbles of one glyph read alone (glyph_bubbles.h).
  bool glyphBubbles = false;
  // Where set, a band whose least line confidence is below `doubt` is read
  // again at this density, and the reading whose least confidence is higher
  // is kept.
  double secondDensity = 0;
  double doubt = 0;
};
KindReading kindReading(const std::string& kind);

// Whether band readers made from now on enlarge captures of one pixel per
// point as `fromOnePixel` says: on unless set off (the benchmark measures
// both in one run).
void setOnePixelReading(bool on);
bool onePixelReading();

// The region with every picture (see hidePictures) among its colour areas
// `areas` (see colourfulAreas) painted in its page's grey level `level`, as
// it is cut into bands. Painting in the most common level leaves it the most
// common one, so the page of the result is `level` too. `emoji`, where
// given, gets the emoji painted over in their ground's colour.
Bitmap withoutPictures(const Bitmap& region, double scale, int level,
                       const std::vector<Rect>& areas, std::vector<EmojiArea>* emoji = nullptr);

// How many engines one process sets to work at once: the processors this
// process may run on, at least 1 and at most `maxReadingEngines` (each warm
// engine keeps its model and buffers: the bound keeps a serve worker's
// memory within what snapshot's documentation promises).
inline constexpr std::size_t maxReadingEngines = 4;
std::size_t readingEngines();

// Counts the engines at work, shared by every region of every capture of a
// pool. A region's own first engine is always granted (a region is never
// kept waiting for another's); more engines only while under the bound.
class EngineBudget {
 public:
  explicit EngineBudget(std::size_t bound) : bound_(bound) {}
  void take();
  bool tryTake();
  void give();

 private:
  Mutex mu_;
  std::size_t bound_;
  std::size_t busy_ DUNLIN_GUARDED_BY(mu_) = 0;
};

// Whole regions remembered: a few of each kind a snapshot reads.
inline constexpr std::size_t regionsKept = 8;

struct BandShared {
  std::shared_ptr<RecognizerPool> engines;
  std::shared_ptr<BandCache> cache;  // null: every band is read afresh
  // With a cache: the last readings of whole regions, by their pixels (a
  // window unchanged since is answered without cutting it into bands).
  std::shared_ptr<BandCache> regions;
  std::shared_ptr<LatinReader> latin;  // null: no second reading of Latin lines
  EngineBudget budget{readingEngines()};
  bool splitLines = false;  // long lines read in pieces (line_split.h)
  bool aroundEmoji = true;  // bands with emoji read in pieces (emoji_pieces.h)
  bool onePixel = true;     // KindReading::fromOnePixel applies
};

class BandReader : public Recognizer {
 public:
  explicit BandReader(std::shared_ptr<BandShared> shared) : shared_(std::move(shared)) {}

  // A region of no known kind.
  Recognition recognize(const Bitmap& image, double pixelsPerPoint) override {
    return recognizeRegion(image, pixelsPerPoint, 1, "");
  }
  Recognition recognizeEnlarged(const Bitmap& image, int, int, double pixelsPerPoint) override {
    return recognizeRegion(image, pixelsPerPoint, 1, "");
  }
  // Observations normalised to the whole region as the engines' are, band
  // after band, top down. The first band whose reading fails fails the
  // region. Bands cut by the region's edge are read afresh and not kept.
  Recognition recognizeRegion(const Bitmap& image, double pixelsPerPoint, double,
                              const std::string& kind) override {
    return read(image, pixelsPerPoint, kind, nullptr);
  }
  Recognition recognizeRegionWithAreas(const Bitmap& image, double pixelsPerPoint, double,
                                       const std::string& kind,
                                       const std::vector<Rect>& colourAreas) override {
    return read(image, pixelsPerPoint, kind, &colourAreas);
  }

 private:
  // `areas`: the region's colour areas, null where they are to be found.
  Recognition read(const Bitmap& image, double pixelsPerPoint, const std::string& kind,
                   const std::vector<Rect>* areas);

  std::shared_ptr<BandShared> shared_;
};

// A pool of band readers over `engines`, with `cache` and `latin` (either
// may be null).
std::shared_ptr<RecognizerPool> makeBandPool(std::shared_ptr<RecognizerPool> engines,
                                             std::shared_ptr<BandCache> cache,
                                             std::shared_ptr<LatinReader> latin = nullptr);

// The cache of a serve worker: 2,000 bands, 8 MB.
std::shared_ptr<BandCache> makeWorkerBandCache();

}  // namespace dunlin
