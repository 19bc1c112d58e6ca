/*
 * Finds patches of varied colour in an image by laying a grid of square cells over it and marking
 * the cells that hold enough different colours. Marked cells that touch by a side are flood-filled
 * into groups, and each group becomes one bounding box in points. colorBlocks passes those boxes
 * on to colorBlocksOf, which filters them by size and position and moves them by the origin.
 */
#include "vision/color_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace dunlin {
namespace {

constexpr int codesForBlock = 6;
constexpr double margin = 60;

// Whether one cell shows codesForBlock distinct non-grey codes; stops counting
// as soon as it does.
bool colourful(const Bitmap& image, int x0, int y0, int cell, int step) {
  // Only the first `count` slots are compared below, so the zeros the array starts with never pass
  // for a code already seen.
  std::array<std::uint16_t, codesForBlock> seen{};
  int count = 0;
  for (int y = y0; y < y0 + cell; y += step) {
    const std::uint8_t* row = image.row(y);
    for (int x = x0; x < x0 + cell; x += step) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      int r = p[0] >> 4, g = p[1] >> 4, b = p[2] >> 4;
      // Channels are compared after dropping to 4 bits, so a slight tint still counts as grey:
      // 0x80, 0x8f, 0x90 become 8, 8, 9 and are skipped.
      if (std::abs(r - g) <= 1 && std::abs(g - b) <= 1 && std::abs(r - b) <= 1) continue;
      auto code = static_cast<std::uint16_t>((r << 8) | (g << 4) | b);
      bool known = false;
      for (int i = 0; i < count; ++i) known |= seen[i] == code;
      if (known) continue;
      seen[count++] = code;
      if (count == codesForBlock) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<Rect> colourfulAreas(const Bitmap& image, double scale) {
  const int W = image.width, H = image.height;
  if (W < 1 || H < 1) return {};
  if (image.rgba.size() < static_cast<std::size_t>(W) * H * 4) return {};
  // Zero, negative and NaN scales can keep no block (their boxes are empty or
  // undefined); answering early also keeps the integer conversions below safe.
  if (!(scale > 0)) return {};
  const double k = std::round(6 * scale);  // halves away from zero
  // At scale 2 a cell is 12 pixels, sampled every 2nd one; at scale 0.5 the rounded 3 is too small
  // and the cell is 4 pixels, each sampled. The size stays a double until it is known to fit the
  // image, so a huge scale is never converted to int.
  const double cellD = k >= 5 ? k : 4;
  if (cellD > W || cellD > H) return {};
  const int cell = static_cast<int>(cellD);
  const int step = k >= 6 ? cell / 6 : 1;
  // Whole cells only: a strip narrower than a cell at the right or bottom edge is not examined,
  // which keeps the sampling inside the image.
  const int cols = W / cell, rows = H / cell;

  std::vector<std::uint8_t> marked(static_cast<std::size_t>(cols) * rows, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      marked[static_cast<std::size_t>(r) * cols + c] =
          colourful(image, c * cell, r * cell, cell, step) ? 1 : 0;

  // The rounded cell measured back in points, not a flat 6: at scale 1.25, 7.5 rounds to 8 pixels,
  // or 6.4 points.
  const double cellPt = cell / scale;
  std::vector<Rect> areas;
  std::vector<std::uint8_t> visited(marked.size(), 0);
  std::vector<int> stack;
  for (int i = 0; i < cols * rows; ++i) {
    if (!marked[i] || visited[i]) continue;
    // Cells are flagged when pushed, not when popped, so none enters the stack twice.
    visited[i] = 1;
    stack.push_back(i);
    int minCol = cols, maxCol = 0, minRow = rows, maxRow = 0;
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      const int col = n % cols, row = n / cols;
      minCol = std::min(minCol, col);
      maxCol = std::max(maxCol, col);
      minRow = std::min(minRow, row);
      maxRow = std::max(maxRow, row);
      const int next[4][2] = {{col + 1, row}, {col - 1, row}, {col, row + 1}, {col, row - 1}};
      for (const auto& [nc, nr] : next) {
        if (nc < 0 || nc >= cols || nr < 0 || nr >= rows) continue;
        const int j = nr * cols + nc;
        if (marked[j] && !visited[j]) {
          visited[j] = 1;
          stack.push_back(j);
        }
      }
    }
    areas.push_back({minCol * cellPt, minRow * cellPt, (maxCol - minCol + 1) * cellPt,
                     (maxRow - minRow + 1) * cellPt});
  }
  return areas;
}

std::vector<Rect> colorBlocks(const Bitmap& image, double scale, double originX, double originY) {
  return colorBlocksOf(colourfulAreas(image, scale), image.width, scale, originX, originY);
}

std::vector<Rect> colorBlocksOf(const std::vector<Rect>& areas, int imageWidth, double scale,
                                double originX, double originY) {
  std::vector<Rect> blocks;
  if (areas.empty() || !(scale > 0)) return blocks;
  // Boxes are tested in the image's own points, before the origin is added. 800 pixels at scale 2
  // are 400 points, so a block must reach past 60 and start before 340.
  const double rightLimit = imageWidth / scale - margin;
  for (const Rect& box : areas)
    if (box.width >= blockMinSide && box.height >= blockMinSide && box.x + box.width > margin &&
        box.x < rightLimit)
      blocks.push_back({box.x + originX, box.y + originY, box.width, box.height});
  return blocks;
}

}  // namespace dunlin
