#include "vision/latin_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

namespace dunlin {
namespace {

// The engine's page segmentation for "one line of text".
constexpr int singleLine = 7;
// Points of the band kept around a line cut out of it: the strokes' fringes
// and some page, as the engine expects around a line.
constexpr double margin = 4;

// Rows [top, bottom) and columns [left, right) of `image`.
Bitmap cut(const Bitmap& image, int left, int top, int right, int bottom) {
  Bitmap b(right - left, bottom - top);
  for (int y = top; y < bottom; ++y)
    std::memcpy(b.row(y - top), image.row(y) + static_cast<std::size_t>(left) * 4,
                static_cast<std::size_t>(b.width) * 4);
  return b;
}

bool stopped(const Recognition& r) {
  return r.error && (*r.error == recognitionTimeout || *r.error == recognitionCancelled);
}

// `part` read by `latin` as one line, enlarged as the band was.
Recognition readLine(const Bitmap& part, const BandView& view, Recognizer& latin) {
  const std::optional<std::pair<int, int>> size = enlargedSize(part, view.factor);
  const int w = size ? size->first : part.width, h = size ? size->second : part.height;
  Reading how = view.reading;
  how.pageSegMode = singleLine;
  return latin.recognizeAs(part, w, h, view.pixelsPerPoint, how);
}

// The one line a single-line reading gives (its parts joined, should the
// engine split it), with the least confidence of its parts.
std::optional<Candidate> lineOf(const Recognition& r) {
  std::optional<Candidate> line;
  for (const Observation& o : r.observations) {
    if (!o.best || o.best->text.empty()) continue;
    if (!line) {
      line = *o.best;
      continue;
    }
    line->text += " " + o.best->text;
    line->conf = std::min(line->conf, o.best->conf);
  }
  return line;
}

}  // namespace

bool latinOnly(const std::string& text) {
  bool any = false;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
    any = any || c != ' ';
  }
  return any;
}

bool doubtedLatin(const Observation& o) {
  return o.best && o.best->conf < latinDoubt && latinOnly(o.best->text);
}

bool wantsLatinReading(const Recognition& read) {
  if (read.error) return false;
  if (read.observations.empty()) return true;
  return std::any_of(read.observations.begin(), read.observations.end(), doubtedLatin);
}

void readLatinAgain(Recognition& read, const Bitmap& band, const BandView& view,
                    Recognizer& latin) {
  if (read.error || band.empty()) return;
  if (read.observations.empty()) {
    Recognition again = readLine(band, view, latin);
    if (stopped(again)) {
      read = std::move(again);
      return;
    }
    if (again.error) return;
    std::optional<Candidate> line = lineOf(again);
    if (!line || line->conf < latinFloor) return;
    Rect box = again.observations.front().box;
    for (const Observation& o : again.observations) box = unite(box, o.box);
    read.observations.push_back({std::move(line), box});
    return;
  }
  const double pad = margin * view.pixelsPerPoint;
  for (Observation& o : read.observations) {
    if (!doubtedLatin(o)) continue;
    // The box is normalised to the band, y upwards from its bottom.
    const int left = std::max(0, static_cast<int>(std::floor(o.box.minX() * band.width - pad)));
    const int right =
        std::min(band.width, static_cast<int>(std::ceil(o.box.maxX() * band.width + pad)));
    const int top =
        std::max(0, static_cast<int>(std::floor((1 - o.box.maxY()) * band.height - pad)));
    const int bottom =
        std::min(band.height, static_cast<int>(std::ceil((1 - o.box.minY()) * band.height + pad)));
    if (right <= left || bottom <= top) continue;
    Recognition again = readLine(cut(band, left, top, right, bottom), view, latin);
    if (stopped(again)) {
      read = std::move(again);
      return;
    }
    if (again.error) return;
    std::optional<Candidate> line = lineOf(again);
    if (line && line->conf > o.best->conf) o.best = std::move(line);
  }
}

std::thread LatinReader::warmUp() {
  if (warmed_.exchange(true)) return {};
  try {
    return std::thread([this] {
      std::lock_guard turn(turn_);
      try {
        RecognizerPool::Lease lease = RecognizerPool::checkout(engines_, 1);
        // An empty image asks the engine only to be ready.
        if (lease.size() > 0) lease[0].recognize(Bitmap(), 1);
      } catch (const std::exception&) {
        // The first reading asks again, and meets the failure itself.
      }
    });
  } catch (const std::system_error&) {
    return {};
  }
}

void LatinReader::readAgain(Recognition& read, const Bitmap& band, const BandView& view,
                            RecognitionStop stop) {
  std::lock_guard turn(turn_);
  RecognizerPool::Lease lease = RecognizerPool::checkout(engines_, 1);
  if (lease.size() == 0) return;
  lease[0].stopWhen(std::move(stop));
  readLatinAgain(read, band, view, lease[0]);
}

std::optional<Recognition> LatinReader::recognizeAs(const Bitmap& image, int width, int height,
                                                    double pixelsPerPoint, const Reading& reading,
                                                    RecognitionStop stop) {
  std::lock_guard turn(turn_);
  RecognizerPool::Lease lease = RecognizerPool::checkout(engines_, 1);
  if (lease.size() == 0) return std::nullopt;
  lease[0].stopWhen(std::move(stop));
  return lease[0].recognizeAs(image, width, height, pixelsPerPoint, reading);
}

}  // namespace dunlin
