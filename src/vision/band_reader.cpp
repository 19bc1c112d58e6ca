#include "vision/band_reader.h"

#include "vision/emoji_areas.h"
#include "vision/emoji_pieces.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "vision/color_blocks.h"
#include "vision/glyph_bubbles.h"
#include "vision/image_limits.h"
#include "vision/line_split.h"
#include "vision/memory_headroom.h"
#include "vision/page_level.h"

namespace dunlin {
namespace {

struct Part {
  Band band;
  std::optional<BandKey> key;  // none: not to be kept
  // Where every picture in the band covers it top to bottom: its key by the
  // pixels the engine reads, the pictures painted over.
  std::optional<BandKey> paintedKey;
  Recognition read;
  bool known = false;           // read from the cache
  bool knownByPainted = false;  // by its paintedKey
};

// A picture's area as it is painted over, in pixels of the region: the area
// and a margin, so that its fringes go too.
struct PixelRect {
  int x0, y0, x1, y1;
};
std::optional<PixelRect> paintedRect(const Rect& a, double scale, int width, int height) {
  if (a.width < blockMinSide || a.height < blockMinSide) return std::nullopt;
  const double pad = 6;
  PixelRect r{std::max(0, static_cast<int>(std::floor((a.minX() - pad) * scale))),
              std::max(0, static_cast<int>(std::floor((a.minY() - pad) * scale))),
              std::min(width, static_cast<int>(std::ceil((a.maxX() + pad) * scale))),
              std::min(height, static_cast<int>(std::ceil((a.maxY() + pad) * scale)))};
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return std::nullopt;
  return r;
}

// Whether the engine's reading of rows [top, bottom) depends on nothing the
// pictures show: some picture is painted over in them, every one from the
// band's top to its bottom, and no emoji lies in them (those are painted in
// their own ground and change how the band is read). Such a band's painted
// pixels are the same wherever the grid of colour areas falls on it, and so
// is its reading, however its pictures were drawn.
bool picturesCoverBand(const std::vector<PixelRect>& painted, const std::vector<EmojiArea>& emoji,
                       double scale, int top, int bottom) {
  bool any = false;
  for (const PixelRect& r : painted) {
    if (r.y1 <= top || r.y0 >= bottom) continue;
    if (r.y0 > top || r.y1 < bottom) return false;
    any = true;
  }
  if (!any) return false;
  for (const EmojiArea& e : emoji)
    if (e.box.minY() * scale < bottom && e.box.maxY() * scale > top) return false;
  return true;
}

// Keys of painted pixels apart from keys of captured ones.
constexpr std::uint64_t paintedTag = std::uint64_t{1} << 63;

// A region's own place among the engines at work, held while it is read.
class BudgetTurn {
 public:
  explicit BudgetTurn(EngineBudget& b) : budget_(b) { budget_.take(); }
  ~BudgetTurn() { budget_.give(); }
  BudgetTurn(const BudgetTurn&) = delete;
  BudgetTurn& operator=(const BudgetTurn&) = delete;

 private:
  EngineBudget& budget_;
};

Bitmap rows(const Bitmap& image, int top, int bottom) {
  Bitmap b(image.width, bottom - top);
  std::memcpy(b.rgba.data(), image.row(top), b.rgba.size());
  return b;
}

// Observations normalised to a band, normalised to the region it lies in.
void place(std::vector<Observation>& out, const std::vector<Observation>& in, const Band& band,
           int regionHeight) {
  const double H = regionHeight, bh = band.bottom - band.top;
  for (const Observation& o : in) {
    Observation p = o;
    const double bottom = band.top + (1 - o.box.minY()) * bh;  // rows from the region's top
    p.box.y = 1 - bottom / H;
    p.box.height = o.box.height * bh / H;
    out.push_back(std::move(p));
  }
}

// How a band or region was read: what beside its pixels decides its lines.
std::uint64_t readingTag(const Reading& r, double factor, double pixelsPerPoint) {
  return (static_cast<std::uint64_t>(r.pageLevel & 0xff) << 48) ^
         (static_cast<std::uint64_t>(r.pageSegMode & 0xff) << 40) ^
         (static_cast<std::uint64_t>(std::llround(pixelsPerPoint * 1000) & 0xfffff) << 20) ^
         static_cast<std::uint64_t>(std::lround(factor * 1000));
}

// A band with an emoji read in the pieces around it, one after the other by
// `engine`; none where the band holds no emoji or the pieces did not join
// into one line (the band is read whole then).
std::optional<Recognition> readAroundEmoji(Recognizer& engine, const Bitmap& band, int top,
                                           double factor, double pixelsPerPoint,
                                           const Reading& reading,
                                           const std::vector<EmojiArea>& emoji,
                                           const std::function<RecognitionStop()>& stop) {
  const std::vector<Piece> pieces = piecesAroundEmoji(band, top, pixelsPerPoint, emoji);
  if (pieces.empty()) return std::nullopt;
  std::vector<Recognition> reads;
  for (const Piece& piece : pieces) {
    const Bitmap part = columns(band, piece);
    const std::optional<std::pair<int, int>> size = enlargedSize(part, factor);
    engine.stopWhen(stop());
    reads.push_back(engine.recognizeAs(part, size ? size->first : part.width,
                                       size ? size->second : part.height, pixelsPerPoint, reading));
    if (reads.back().error) return std::move(reads.back());
  }
  return joinPieces(reads, pieces, band.width);
}

// The least confidence of a reading's lines: 1 where it has none (nothing
// to doubt).
double leastConfidence(const Recognition& r) {
  double least = 1;
  for (const Observation& o : r.observations)
    if (o.best) least = std::min(least, o.best->conf);
  return least;
}

// The size of `image` resampled by `factor`, either way; none where it
// would be too large or is the image's own.
std::optional<std::pair<int, int>> scaledSize(const Bitmap& image, double factor) {
  const int w = std::max(1, static_cast<int>(std::lround(image.width * factor)));
  const int h = std::max(1, static_cast<int>(std::lround(image.height * factor)));
  if ((w == image.width && h == image.height) || !imageSizeAllowed(w, h)) return std::nullopt;
  return std::pair{w, h};
}

bool stopped(const Recognition& r) {
  return r.error && (*r.error == recognitionTimeout || *r.error == recognitionCancelled);
}

// The bubbles of one glyph of a region (glyph_bubbles.h) read alone: by the
// main model and, where there is one, the Latin model (the Chinese model
// reads a lone "!" seen at some densities as "1", the Latin model as "!"),
// the surer reading kept, in place of what the bands read there where it is
// surer than that too. One that gives up at the region's deadline or
// cancellation is the region's outcome.
std::optional<std::string> readGlyphBubbles(BandShared& shared, const Bitmap& source,
                                            const Bitmap& image, double pixelsPerPoint,
                                            const std::vector<Rect>& areas, int page,
                                            std::vector<Observation>& read,
                                            const std::function<RecognitionStop()>& stop) {
  const std::vector<GlyphBubble> glyphs =
      glyphBubbles(source, image, pixelsPerPoint, areas, page, read);
  if (glyphs.empty()) return std::nullopt;
  RecognizerPool::Lease lease = RecognizerPool::checkout(shared.engines, 1);
  if (lease.size() == 0) return std::nullopt;
  const double W = image.width / pixelsPerPoint, H = image.height / pixelsPerPoint;
  for (const GlyphBubble& g : glyphs) {
    const GlyphPage p = glyphPage(image, pixelsPerPoint, g);
    lease[0].stopWhen(stop());
    const Recognition main =
        lease[0].recognizeAs(p.image, p.width, p.height, p.pixelsPerPoint, p.reading);
    if (stopped(main)) return main.error;
    std::optional<Candidate> best = glyphReading(main);
    if (shared.latin) {
      const std::optional<Recognition> latin = shared.latin->recognizeAs(
          p.image, p.width, p.height, p.pixelsPerPoint, p.reading, stop());
      if (latin && stopped(*latin)) return latin->error;
      if (std::optional<Candidate> other = latin ? glyphReading(*latin) : std::nullopt)
        if (!best || other->conf > best->conf) best = std::move(other);
    }
    if (!best || best->conf <= g.readConf) continue;
    std::erase_if(read, [&](const Observation& o) {
      const double x = o.box.midX() * W, y = (1 - o.box.midY()) * H;
      return x >= g.bubble.minX() && x < g.bubble.maxX() && y >= g.bubble.minY() &&
             y < g.bubble.maxY();
    });
    Observation glyph{std::move(best), glyphBox(image, g)};
    // Reading order: before the first line that lies lower.
    const auto at = std::find_if(read.begin(), read.end(), [&](const Observation& o) {
      return o.box.midY() < glyph.box.midY();
    });
    read.insert(at, std::move(glyph));
  }
  return std::nullopt;
}

}  // namespace

Bitmap withoutPictures(const Bitmap& region, double scale, int level,
                       const std::vector<Rect>& areas, std::vector<EmojiArea>* emoji) {
  Bitmap out = region;
  for (const Rect& a : areas) {
    const std::optional<PixelRect> r = paintedRect(a, scale, out.width, out.height);
    if (!r) continue;
    for (int y = r->y0; y < r->y1; ++y)
      for (int x = r->x0; x < r->x1; ++x) {
        std::uint8_t* px = out.row(y) + static_cast<std::size_t>(x) * 4;
        px[0] = px[1] = px[2] = static_cast<std::uint8_t>(level);
        px[3] = 255;
      }
  }
  std::vector<EmojiArea> painted = paintEmoji(out, scale, areas);
  if (emoji) *emoji = std::move(painted);
  return out;
}

KindReading kindReading(const std::string& kind) {
  // Measured (bench_vision_recognition): 2 pixels per point read every kind
  // best; msgs read at 4 lost a glyph. A band of the message area is the
  // lines of one bubble: read as a uniform block of text (page segmentation
  // 6) it keeps the question mark that ends a line, which sparse text drops.
  // The list read so at a third of its characters, so it and the side panel
  // stay sparse.
  // Captures of one pixel per point: the message area enlarged to 3 read
  // the characters of product titles and wrapped lines that 2 blurred
  // (裙 as 禄, a lone 款 as 炽).
  // A message band the engine is unsure of is read again reduced to 1.2:
  // the glyph it read as a likeness at 2 (瘦 as 妆, in a product title) it
  // reads there, and surer. Only unsure bands: read twice, every band
  // would cost the bot cycle as much again.
  KindReading k;
  if (kind == "msgs") {
    k.pageSegMode = 6;
    k.fromOnePixel = 3;
    k.glyphBubbles = true;
    k.secondDensity = 1.2;
    k.doubt = 0.85;
  }
  return k;
}

namespace {
std::atomic<bool> onePixelOn{true};
}  // namespace

void setOnePixelReading(bool on) { onePixelOn = on; }
bool onePixelReading() { return onePixelOn; }

std::size_t readingEngines() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::size_t n = 1;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    n = static_cast<std::size_t>(CPU_COUNT(&set));
  else
    n = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(n, 1, maxReadingEngines);
}

void EngineBudget::take() {
  MutexLock lock(mu_);
  ++busy_;
}

bool EngineBudget::tryTake() {
  MutexLock lock(mu_);
  if (busy_ >= bound_) return false;
  ++busy_;
  return true;
}

void EngineBudget::give() {
  MutexLock lock(mu_);
  // A give without its take is a fault of the caller: the count would
  // otherwise grant an engine too many from then on.
  assert(busy_ > 0 && "an engine given back that was never taken");
  if (busy_ > 0) --busy_;
}

Recognition BandReader::read(const Bitmap& source, double pixelsPerPoint, const std::string& kind,
                             const std::vector<Rect>* knownAreas) {
  if (source.empty()) return {};
  const KindReading how = kindReading(kind);
  const double target = shared_->onePixel && how.fromOnePixel > 0 && pixelsPerPoint < 1.5
                            ? how.fromOnePixel
                            : how.pixelsPerPoint;
  const double factor =
      pixelsPerPoint > 0 && target > pixelsPerPoint ? target / pixelsPerPoint : 1.0;
  Reading reading;
  reading.pageSegMode = how.pageSegMode;

  // The same pixels as a region read before: the same lines, bands cut by
  // its edges included (the engines read the same pixels the same). The
  // page level is left out of the key: the pixels decide it.
  std::optional<RowDigests> digests;
  std::optional<BandKey> whole;
  if (shared_->cache || shared_->regions) digests.emplace(source);
  if (shared_->regions) {
    whole = digests->key(0, source.height, readingTag(reading, factor, pixelsPerPoint));
    if (std::optional<std::vector<Observation>> hit = shared_->regions->find(*whole))
      return {std::nullopt, std::move(*hit)};
  }

  // The region's own engine counts from here, before the cut: regions read
  // at once each hold theirs before any of them asks for helpers.
  const BudgetTurn own(shared_->budget);

  // Pictures are painted over on the whole region, before the cut: a band
  // may hold only a slice of an avatar, too small to be known as a picture
  // there, which the engine would read as glyphs.
  reading.pageLevel = pageLevel(source);
  std::vector<EmojiArea> emoji;
  std::optional<std::vector<Rect>> found;
  if (!knownAreas) found = colourfulAreas(source, pixelsPerPoint);
  const std::vector<Rect>& areas = knownAreas ? *knownAreas : *found;
  const Bitmap image = withoutPictures(source, pixelsPerPoint, reading.pageLevel, areas, &emoji);
  const std::uint64_t tag = readingTag(reading, factor, pixelsPerPoint);
  std::vector<PixelRect> painted;
  if (shared_->cache)
    for (const Rect& a : areas)
      if (std::optional<PixelRect> r = paintedRect(a, pixelsPerPoint, image.width, image.height))
        painted.push_back(*r);
  std::optional<RowDigests> paintedDigests;  // made for the first band that needs them

  std::vector<Part> parts;
  std::vector<std::size_t> pending;
  for (const Band& b : cutBands(image, pixelsPerPoint, how.cut)) {
    Part p;
    p.band = b;
    if (shared_->cache && !b.cutByEdge) {
      // Known by the captured pixels: the painted areas follow a grid laid
      // from the region's top, so the same band scrolled elsewhere would
      // come out painted a row more or less at a picture's edge. A band its
      // pictures cover top to bottom is known by its painted pixels too: a
      // picture drawn a level apart in a few pixels after a move (as seen at
      // 3 pixels per point) then changes nothing the engine reads.
      p.key = digests->key(b.top, b.bottom, tag);
      if (picturesCoverBand(painted, emoji, pixelsPerPoint, b.top, b.bottom)) {
        if (!paintedDigests) paintedDigests.emplace(image);
        p.paintedKey = paintedDigests->key(b.top, b.bottom, tag ^ paintedTag);
      }
      for (const std::optional<BandKey>& key : {p.paintedKey, p.key}) {
        if (!key) continue;
        if (std::optional<std::vector<Observation>> hit = shared_->cache->find(*key)) {
          p.read.observations = std::move(*hit);
          p.known = true;
          p.knownByPainted = key == p.paintedKey;
          break;
        }
      }
    }
    if (!p.known) pending.push_back(parts.size());
    parts.push_back(std::move(p));
  }

  // Every band stops where the region's recognition would have: the time
  // left of the region's budget, and the region's cancellation.
  const auto began = std::chrono::steady_clock::now();
  auto stopNow = [&] {
    RecognitionStop stop = stop_;
    if (stop.budget.count() > 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - began);
      stop.budget = std::max(std::chrono::milliseconds(1), stop.budget - spent);
    }
    return stop;
  };
  // Bands are claimed one at a time. A worker about to claim one brings in a
  // helper while more bands are left and the budget allows, so a region
  // gains the engines other regions give back as they finish.
  std::atomic<std::size_t> next{0};
  std::mutex helpersMu;
  std::vector<std::thread> helpers;  // under helpersMu
  bool closed = false;               // under helpersMu: no helper joins any more
  std::function<void(bool)> work;    // true: the region's own worker
  // A worker that failed past its own care (memory ran out as it recorded a
  // failure) leaves bands unread: the region fails instead of reading short.
  std::atomic<bool> broken{false};
  auto workSafely = [&](bool own) noexcept {
    try {
      work(own);
    } catch (...) {
      broken.store(true);
    }
  };
  // One helper at most per band beyond the first: reserved here, so that
  // adding one never reallocates (and never throws but for want of a thread).
  helpers.reserve(pending.size());
  auto grow = [&] {
    std::lock_guard lock(helpersMu);
    if (closed || next.load() + 1 >= pending.size() || memoryShortOf(engineMemoryNeed) ||
        !shared_->budget.tryTake())
      return;
    try {
      helpers.emplace_back([&] {
        workSafely(false);
        shared_->budget.give();
      });
    } catch (const std::exception&) {
      shared_->budget.give();
    }
  };
  // Runs on helper threads too, where an exception would end the process. A
  // helper without an engine (the factory throws when memory runs out)
  // leaves the bands to the others; the region's own worker without one
  // fails the bands it claims.
  work = [&](bool own) {
    std::optional<RecognizerPool::Lease> lease;
    std::optional<std::string> failed;
    try {
      lease.emplace(RecognizerPool::checkout(shared_->engines, 1));
      if (lease->size() == 0) failed = "text recognition unavailable";
    } catch (const std::exception& e) {
      failed = std::string("text recognition failed: ") + e.what();
    }
    if (failed && !own) return;
    for (;;) {
      try {
        grow();
      } catch (const std::exception&) {
        // no helper this time
      }
      const std::size_t i = next.fetch_add(1);
      if (i >= pending.size()) break;
      Part& p = parts[pending[i]];
      if (failed) {
        p.read.error = failed;
        continue;
      }
      try {
        const Bitmap band = rows(image, p.band.top, p.band.bottom);
        const std::optional<std::pair<int, int>> size = enlargedSize(band, factor);
        const int w = size ? size->first : band.width, h = size ? size->second : band.height;
        Recognizer& engine = (*lease)[0];
        std::optional<Recognition> split;
        if (shared_->aroundEmoji && !emoji.empty())
          split = readAroundEmoji(engine, band, p.band.top, factor, pixelsPerPoint, reading, emoji,
                                  stopNow);
        if (!split && shared_->splitLines && splitsBandsOf(reading))
          split = readSplit(*shared_, engine, band, factor, pixelsPerPoint, reading, stopNow);
        engine.stopWhen(stopNow());
        p.read =
            split ? std::move(*split) : engine.recognizeAs(band, w, h, pixelsPerPoint, reading);
        if (!split && !p.read.error && how.secondDensity > 0 && leastConfidence(p.read) < how.doubt)
          if (std::optional<std::pair<int, int>> other =
                  scaledSize(band, how.secondDensity / pixelsPerPoint)) {
            engine.stopWhen(stopNow());
            Recognition again =
                engine.recognizeAs(band, other->first, other->second, pixelsPerPoint, reading);
            if (stopped(again) ||
                (!again.error && leastConfidence(again) > leastConfidence(p.read)))
              p.read = std::move(again);
          }
        if (shared_->latin && wantsLatinReading(p.read))
          shared_->latin->readAgain(p.read, band, {pixelsPerPoint, factor, reading}, stopNow());
      } catch (const std::exception& e) {
        p.read = {std::string("text recognition failed: ") + e.what(), {}};
      }
    }
  };
  if (!pending.empty()) {
    std::thread warm = shared_->latin ? shared_->latin->warmUp() : std::thread();
    workSafely(true);
    {
      std::lock_guard lock(helpersMu);
      closed = true;
    }
    for (std::thread& t : helpers) t.join();
    if (warm.joinable()) warm.join();
  }

  if (broken.load()) return {"text recognition failed", {}};
  if (parts.empty()) {
    // Nothing to read, but the caller still learns whether the engine could
    // have: an empty image asks only that of it.
    RecognizerPool::Lease lease = RecognizerPool::checkout(shared_->engines, 1);
    if (lease.size() == 0) return {"text recognition unavailable", {}};
    return {lease[0].recognize(Bitmap(), pixelsPerPoint).error, {}};
  }
  // Kept under both keys, also where one found it: a band may be covered
  // by its pictures at one place and not at another.
  for (Part& p : parts) {
    if (p.read.error) continue;
    if (p.paintedKey && !(p.known && p.knownByPainted))
      shared_->cache->put(*p.paintedKey, p.read.observations);
    if (p.key && !(p.known && !p.knownByPainted)) shared_->cache->put(*p.key, p.read.observations);
  }
  Recognition out;
  for (Part& p : parts) {
    if (p.read.error) return {p.read.error, {}};
    place(out.observations, p.read.observations, p.band, image.height);
  }
  if (how.glyphBubbles)
    if (std::optional<std::string> failed =
            readGlyphBubbles(*shared_, source, image, pixelsPerPoint, areas, reading.pageLevel,
                             out.observations, stopNow))
      return {failed, {}};
  if (whole) shared_->regions->put(*whole, out.observations);
  return out;
}

std::shared_ptr<RecognizerPool> makeBandPool(std::shared_ptr<RecognizerPool> engines,
                                             std::shared_ptr<BandCache> cache,
                                             std::shared_ptr<LatinReader> latin) {
  auto shared = std::make_shared<BandShared>();
  shared->engines = std::move(engines);
  if (cache) shared->regions = std::make_shared<BandCache>(regionsKept, 4u << 20);
  shared->cache = std::move(cache);
  shared->latin = std::move(latin);
  shared->splitLines = lineSplit();
  shared->aroundEmoji = emojiPieces();
  shared->onePixel = onePixelReading();
  return std::make_shared<RecognizerPool>([shared] { return std::make_unique<BandReader>(shared); },
                                          maxReadingEngines);
}

std::shared_ptr<BandCache> makeWorkerBandCache() {
  return std::make_shared<BandCache>(2000, 8u << 20);
}

}  // namespace dunlin
