#include "vision/badges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vision/tesseract_recognizer.h"

namespace dunlin {
namespace {

constexpr int flatTolerance = 3;
constexpr int margin = 12;  // pixels of white around the digits

const std::uint8_t* pixel(const Bitmap& image, double x, double y, double scale) {
  const int px = std::clamp(static_cast<int>(x * scale), 0, image.width - 1);
  const int py = std::clamp(static_cast<int>(y * scale), 0, image.height - 1);
  return image.row(py) + static_cast<std::size_t>(px) * 4;
}

bool red(const std::uint8_t* p) { return badgeRed(p); }

bool close(const std::uint8_t* a, const std::uint8_t* b) {
  return std::abs(a[0] - b[0]) <= flatTolerance && std::abs(a[1] - b[1]) <= flatTolerance &&
         std::abs(a[2] - b[2]) <= flatTolerance;
}

}  // namespace

std::optional<Rect> findBadge(const Bitmap& image, double scale, const Rect& entry) {
  if (image.empty() || !(scale > 0)) return std::nullopt;
  const Rect whole{0, 0, image.width / scale, image.height / scale};
  const Rect area = intersect(entry, whole);
  const int cols = static_cast<int>(std::floor(area.w())),
            rows = static_cast<int>(std::floor(area.h()));
  if (cols < 1 || rows < 1) return std::nullopt;
  auto at = [&](int c, int r) { return pixel(image, area.x + c + 0.5, area.y + r + 0.5, scale); };
  std::vector<char> seen(static_cast<std::size_t>(cols) * rows, 0);
  for (int r0 = 0; r0 < rows; ++r0)
    for (int c0 = 0; c0 < cols; ++c0) {
      if (seen[r0 * cols + c0] || !red(at(c0, r0))) continue;
      // The flat patch of this colour around it.
      const std::uint8_t* seed = at(c0, r0);
      int minC = c0, maxC = c0, minR = r0, maxR = r0;
      std::size_t cells = 0;
      std::vector<int> stack{r0 * cols + c0};
      seen[r0 * cols + c0] = 1;
      while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        const int c = n % cols, r = n / cols;
        ++cells;
        minC = std::min(minC, c), maxC = std::max(maxC, c), minR = std::min(minR, r),
        maxR = std::max(maxR, r);
        const std::pair<int, int> next[] = {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}};
        for (const auto& [nc, nr] : next) {
          if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
          const int m = nr * cols + nc;
          if (seen[m] || !close(at(nc, nr), seed)) continue;
          seen[m] = 1;
          stack.push_back(m);
        }
      }
      const int w = maxC - minC + 1, h = maxR - minR + 1;
      if (w < 8 || h < 8 || w > 48 || h > 28 || cells * 2 < static_cast<std::size_t>(w) * h)
        continue;
      return Rect{area.x + minC, area.y + minR, static_cast<double>(w), static_cast<double>(h)};
    }
  return std::nullopt;
}

Bitmap badgeDigits(const Bitmap& image, double scale, const Rect& badge) {
  const int x0 = std::max(0, static_cast<int>(badge.x * scale));
  const int y0 = std::max(0, static_cast<int>(badge.y * scale));
  const int x1 = std::min(image.width, static_cast<int>(std::ceil(badge.maxX() * scale)));
  const int y1 = std::min(image.height, static_cast<int>(std::ceil(badge.maxY() * scale)));
  const int w = std::max(0, x1 - x0), h = std::max(0, y1 - y0);
  Bitmap out(w + 2 * margin, h + 2 * margin);
  std::fill(out.rgba.begin(), out.rgba.end(), 0xff);
  // The fill's own level in its weaker channels, against which a digit's
  // pixel shows how much of it the digit covers: at 1 pixel per point the
  // strokes are mostly partial pixels, and a cut at one level breaks them.
  std::vector<int> fill;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (const std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4; red(p))
        fill.push_back(std::min(p[1], p[2]));
  if (fill.empty()) return out;
  std::nth_element(fill.begin(), fill.begin() + fill.size() / 2, fill.end());
  const int ground = fill[fill.size() / 2];
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = image.row(y);
    // Only between the row's outermost red pixels: the light ground beyond
    // a rounded corner is not a digit.
    int left = x1, right = x0 - 1;
    for (int x = x0; x < x1; ++x)
      if (red(row + static_cast<std::size_t>(x) * 4))
        left = std::min(left, x), right = std::max(right, x);
    for (int x = left + 1; x < right; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      const int level = std::min(p[1], p[2]);
      if (level <= ground) continue;
      const int ink = std::min(255, 2 * (level - ground) * 255 / std::max(1, 255 - ground));
      std::uint8_t* q = out.row(y - y0 + margin) + static_cast<std::size_t>(x - x0 + margin) * 4;
      q[0] = q[1] = q[2] = static_cast<std::uint8_t>(255 - ink);
    }
  }
  return out;
}

std::optional<int> readCount(const std::string& text) {
  std::string digits;
  bool more = false;
  for (char c : text) {
    switch (c) {
      case 'O':
      case 'o':
      case 'D':
        c = '0';
        break;
      case 'l':
      case 'I':
      case 'i':
      case '|':
      case '!':
        c = '1';
        break;
      case 'Z':
      case 'z':
        c = '2';
        break;
      case 'S':
      case 's':
        c = '5';
        break;
      case 'B':
      case '&':
        c = '8';
        break;
      case 'g':
      case 'q':
        c = '9';
        break;
      default:
        break;
    }
    if (c >= '0' && c <= '9' && !more && digits.size() < 6) digits += c;
    if (c == '+' && !digits.empty()) more = true;
  }
  if (digits.empty()) return std::nullopt;
  const int n = std::stoi(digits);
  return more ? n + 1 : n;
}

std::shared_ptr<RecognizerPool> makeDigitPool() {
  TesseractOptions o;
  o.languages = "eng";
  o.pageSegMode = 7;  // one line
  o.hidePictures = false;
  o.stretchLevels = false;
  return makeTesseractPool(o);
}

AlsoRead readBadges(std::vector<Rect> entries, std::shared_ptr<std::vector<int>> into,
                    std::shared_ptr<RecognizerPool> digits) {
  return [entries = std::move(entries), into, digits](const Bitmap& image, double scale,
                                                      const CaptureResult&,
                                                      const std::shared_ptr<RecognizerPool>&) {
    std::vector<int> counts;
    std::optional<RecognizerPool::Lease> lease;
    for (const Rect& e : entries) {
      std::optional<Rect> badge = findBadge(image, scale, e);
      if (!badge) {
        counts.push_back(0);
        continue;
      }
      if (!lease) lease.emplace(RecognizerPool::checkout(digits, 1));
      if (lease->size() == 0) return;
      const Bitmap ink = badgeDigits(image, scale, *badge);
      // Enlarged so that the digits stand some 40 pixels tall.
      const double up = std::max(1.0, 60.0 / std::max(1.0, badge->h() * scale));
      Recognition seen = (*lease)[0].recognizeEnlarged(ink, static_cast<int>(ink.width * up),
                                                       static_cast<int>(ink.height * up), scale);
      std::string text;
      for (const Observation& o : seen.observations)
        if (o.best) text += o.best->text;
      counts.push_back(seen.error ? 1 : readCount(text).value_or(1));
    }
    *into = std::move(counts);
  };
}

}  // namespace dunlin
