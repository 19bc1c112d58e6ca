#include "vision/messages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <regex>

#include "vision/box_json.h"
#include "vision/message_rows.h"

namespace dunlin {
namespace {

// Two pixels of one flat fill differ by at most this much in any channel; the
// buyer's and the seller's bubbles and the page differ by more.
constexpr int sameColour = 3;
// A bubble whose edges lie this close to even is told by its colour instead.
constexpr double evenLean = 8;

using Rgb = std::array<int, 3>;

bool near(const Rgb& a, const Rgb& b) {
  return std::abs(a[0] - b[0]) <= sameColour && std::abs(a[1] - b[1]) <= sameColour &&
         std::abs(a[2] - b[2]) <= sameColour;
}

// The message region sampled once per point, its flat areas labelled on demand.
class Grid {
 public:
  Grid(const Bitmap& image, double scale, const Rect& region)
      : image_(image), scale_(scale), region_(region) {
    cols_ = std::max(0, static_cast<int>(std::floor(region.w())));
    rows_ = std::max(0, static_cast<int>(std::floor(region.h())));
    label_.assign(static_cast<std::size_t>(cols_) * rows_, -1);
  }

  struct Area {
    Rgb colour{};
    int minCol = 0, maxCol = 0, minRow = 0, maxRow = 0;
    bool touchesSide = false;  // reaches the region's left or right edge: the page
    std::size_t cells = 0;
  };

  // The cell of a point in window points, or -1 off the region.
  int cellAt(double x, double y) const {
    const double gx = std::floor(x - region_.x), gy = std::floor(y - region_.y);
    if (!(gx >= 0 && gy >= 0 && gx < cols_ && gy < rows_)) return -1;
    return static_cast<int>(gy) * cols_ + static_cast<int>(gx);
  }

  Rgb colour(int cell) const {
    const int col = cell % cols_, row = cell / cols_;
    int px = static_cast<int>((region_.x + col + 0.5) * scale_);
    int py = static_cast<int>((region_.y + row + 0.5) * scale_);
    px = std::clamp(px, 0, image_.width - 1);
    py = std::clamp(py, 0, image_.height - 1);
    const std::uint8_t* p = image_.row(py) + static_cast<std::size_t>(px) * 4;
    return {p[0], p[1], p[2]};
  }

  // The flat area holding `cell`, labelled by a flood fill the first time.
  const Area& areaOf(int cell) {
    if (label_[cell] < 0) fill(cell);
    return areas_[static_cast<std::size_t>(label_[cell])];
  }
  int labelOf(int cell) {
    areaOf(cell);
    return label_[cell];
  }

  Rect boxOf(const Area& a) const {
    return {region_.x + a.minCol, region_.y + a.minRow,
            static_cast<double>(a.maxCol - a.minCol + 1),
            static_cast<double>(a.maxRow - a.minRow + 1)};
  }

 private:
  void fill(int seed) {
    const int id = static_cast<int>(areas_.size());
    Area a;
    a.colour = colour(seed);
    a.minCol = cols_, a.minRow = rows_;
    std::vector<int> stack{seed};
    label_[seed] = id;
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      const int col = n % cols_, row = n / cols_;
      a.minCol = std::min(a.minCol, col), a.maxCol = std::max(a.maxCol, col);
      a.minRow = std::min(a.minRow, row), a.maxRow = std::max(a.maxRow, row);
      if (col == 0 || col == cols_ - 1) a.touchesSide = true;
      ++a.cells;
      const std::pair<int, int> next[] = {
          {col + 1, row}, {col - 1, row}, {col, row + 1}, {col, row - 1}};
      for (const auto& [c, r] : next) {
        if (c < 0 || r < 0 || c >= cols_ || r >= rows_) continue;
        const int m = r * cols_ + c;
        if (label_[m] >= 0 || !near(colour(m), a.colour)) continue;
        label_[m] = id;
        stack.push_back(m);
      }
    }
    areas_.push_back(a);
  }

  const Bitmap& image_;
  double scale_;
  Rect region_;
  int cols_ = 0, rows_ = 0;
  std::vector<int> label_;
  std::vector<Area> areas_;
};

// The cell where a line's background shows: of a few points just outside its
// ink (left, right, above, below), the colour most of them agree on, which
// is the bubble's fill even where one point falls on a neighbour's ink.
int backgroundCell(const Grid& g, const Rect& box) {
  const std::pair<double, double> probes[] = {{box.minX() - 2, box.midY()},
                                              {box.maxX() + 2, box.midY()},
                                              {box.midX(), box.minY() - 2},
                                              {box.midX(), box.maxY() + 2},
                                              {box.minX() - 4, box.minY() + 1}};
  std::vector<int> cells;
  for (const auto& [x, y] : probes)
    if (int c = g.cellAt(x, y); c >= 0) cells.push_back(c);
  int best = -1;
  std::size_t bestVotes = 0;
  for (int c : cells) {
    std::size_t votes = 0;
    for (int d : cells) votes += near(g.colour(c), g.colour(d)) ? 1 : 0;
    if (votes > bestVotes) best = c, bestVotes = votes;
  }
  return best;
}

// Closer to the left edge than to the right: the buyer's. Nullopt: even.
std::optional<MessageSide> lean(const Rect& region, const Rect& box) {
  const double left = box.minX() - region.minX(), right = region.maxX() - box.maxX();
  if (std::abs(left - right) < evenLean) return std::nullopt;
  return left < right ? MessageSide::buyer : MessageSide::seller;
}

int colourDistance(const Rgb& a, const Rgb& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

bool latinEnd(const std::string& s) {
  if (s.empty()) return false;
  const unsigned char c = static_cast<unsigned char>(s.back());
  return c < 0x80 && c != ' ';
}
bool latinStart(const std::string& s) {
  if (s.empty()) return false;
  const unsigned char c = static_cast<unsigned char>(s.front());
  return c < 0x80 && std::isalnum(c);
}

}  // namespace

const char* sideWord(MessageSide side) {
  switch (side) {
    case MessageSide::buyer:
      return "buyer";
    case MessageSide::seller:
      return "seller";
    case MessageSide::workbench:
      break;
  }
  return "workbench";
}

bool looksLikeTime(const std::string& text) {
  // Alternatives, not bracket sets: the pattern matches bytes, and a set of
  // Chinese characters would be a set of their UTF-8 bytes.
  static const std::regex time(
      R"((\d{1,2}:\d{2})|(\d{4}[-/.]\d{1,2}[-/.]\d{1,2})|(\d{1,2}月\d{1,2}日)|^\s*(昨天|前天|今天|(周|星期)(一|二|三|四|五|六|日|天)))");
  return text.size() <= 64 && std::regex_search(text, time);
}

std::vector<std::size_t> readingOrder(const std::vector<Line>& lines,
                                      std::vector<std::size_t> sorted) {
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    return lines[a].box.midY() < lines[b].box.midY();
  });
  // Rows: a piece whose middle lies within the height of its row's first
  // piece belongs to that row.
  std::vector<std::pair<std::size_t, std::size_t>> rowOf;  // (row, index)
  std::size_t row = 0;
  const Line* first = nullptr;
  for (std::size_t i : sorted) {
    const Rect& b = lines[i].box;
    if (first && !(b.midY() >= first->box.minY() && b.midY() < first->box.maxY())) ++row;
    if (!first || rowOf.back().first != row) first = &lines[i];
    rowOf.push_back({row, i});
  }
  std::stable_sort(rowOf.begin(), rowOf.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return lines[a.second].box.minX() < lines[b.second].box.minX();
  });
  for (std::size_t k = 0; k < rowOf.size(); ++k) sorted[k] = rowOf[k].second;
  return sorted;
}

std::string joinLines(const std::vector<Line>& lines, const std::vector<std::size_t>& order) {
  std::string out;
  for (std::size_t i : readingOrder(lines, order)) {
    const std::string& t = lines[i].text;
    if (t.empty()) continue;
    if (latinEnd(out) && latinStart(t)) out += ' ';
    out += t;
  }
  return out;
}

std::vector<ChatMessage> groupMessages(const Bitmap& image, double scale, const Rect& region,
                                       const std::vector<Line>& lines,
                                       const std::vector<Rect>& blocks) {
  std::vector<ChatMessage> out;
  if (image.empty() || !(scale > 0) || region.empty()) return out;
  Grid grid(image, scale, region);

  // Messages beside an avatar, found and placed by where they hang; they
  // hold the lines whose middles lie on them. Lines elsewhere go by the
  // areas around them and their lean, below.
  std::vector<bool> taken(lines.size(), false);
  for (const RowMessage& row : rowMessages(image, scale, region)) {
    ChatMessage m;
    m.side = row.side;
    m.box = row.box;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (taken[i]) continue;
      const Rect& b = lines[i].box;
      if (b.midX() >= row.box.minX() && b.midX() < row.box.maxX() && b.midY() >= row.box.minY() &&
          b.midY() < row.box.maxY()) {
        m.lines.push_back(i);
        taken[i] = true;
      }
    }
    m.lines = readingOrder(lines, m.lines);
    m.text = joinLines(lines, m.lines);
    m.picture = !row.flat;
    out.push_back(std::move(m));
  }

  // Lines by the flat area that surrounds them.
  struct Bubble {
    Rect box;
    Rgb colour{};
    std::vector<std::size_t> lines;
  };
  std::vector<Bubble> bubbles;
  std::vector<int> bubbleOfLabel;
  std::vector<std::size_t> loose;  // on the page, or on nothing flat
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (taken[i]) continue;
    const Rect& box = lines[i].box;
    const int cell = backgroundCell(grid, box);
    if (cell < 0) {
      loose.push_back(i);
      continue;
    }
    const Grid::Area& area = grid.areaOf(cell);
    const Rect around = grid.boxOf(area);
    // A bubble holds its line; an area smaller than that is a speck of a
    // picture or of ink, not a background.
    if (area.touchesSide || around.w() < box.w() || around.h() < box.h() * 0.8) {
      loose.push_back(i);
      continue;
    }
    const int label = grid.labelOf(cell);
    if (static_cast<std::size_t>(label) >= bubbleOfLabel.size())
      bubbleOfLabel.resize(static_cast<std::size_t>(label) + 1, -1);
    if (bubbleOfLabel[label] < 0) {
      bubbleOfLabel[label] = static_cast<int>(bubbles.size());
      bubbles.push_back({around, area.colour, {}});
    }
    bubbles[static_cast<std::size_t>(bubbleOfLabel[label])].lines.push_back(i);
  }

  // Sides: by the lean where it is clear, else by the colour of the bubbles
  // whose lean was.
  std::vector<std::optional<MessageSide>> sides;
  std::vector<std::pair<Rgb, MessageSide>> known;
  for (const Bubble& b : bubbles) {
    sides.push_back(lean(region, b.box));
    if (sides.back()) known.push_back({b.colour, *sides.back()});
  }
  for (std::size_t i = 0; i < bubbles.size(); ++i) {
    if (sides[i]) continue;
    MessageSide best = MessageSide::buyer;
    int bestDistance = 1 << 30;
    for (const auto& [c, s] : known)
      if (int d = colourDistance(c, bubbles[i].colour); d < bestDistance)
        best = s, bestDistance = d;
    sides[i] = best;
  }
  for (std::size_t i = 0; i < bubbles.size(); ++i) {
    ChatMessage m;
    m.side = *sides[i];
    m.box = bubbles[i].box;
    m.lines = readingOrder(lines, bubbles[i].lines);
    m.text = joinLines(lines, m.lines);
    out.push_back(std::move(m));
  }

  // Lines on the page: centred ones are the workbench's (a line right under
  // another joins it), others a message without a bubble, by their lean.
  std::sort(loose.begin(), loose.end(), [&](std::size_t a, std::size_t b) {
    return lines[a].box.minY() < lines[b].box.minY();
  });
  std::optional<std::size_t> lastNotice;
  for (std::size_t i : loose) {
    const Rect& box = lines[i].box;
    std::optional<MessageSide> side = lean(region, box);
    const double offCentre = std::abs(box.midX() - region.midX());
    if (side && offCentre > region.w() * 0.2) {
      out.push_back({*side, lines[i].text, box, {i}, std::nullopt, false});
      lastNotice.reset();
      continue;
    }
    if (lastNotice) {
      ChatMessage& prev = out[*lastNotice];
      if (box.minY() - prev.box.maxY() < box.h() * 0.5) {
        prev.lines.push_back(i);
        prev.lines = readingOrder(lines, prev.lines);
        prev.box = unite(prev.box, box);
        prev.text = joinLines(lines, prev.lines);
        continue;
      }
    }
    lastNotice = out.size();
    out.push_back({MessageSide::workbench, lines[i].text, box, {i}, std::nullopt, false});
  }

  // Pictures: colour blocks outside every bubble (a product card holds its own).
  for (const Rect& b : blocks) {
    bool inside = false;
    for (const ChatMessage& m : out) {
      const Rect common = intersect(m.box, b);
      if (!common.empty() && common.w() * common.h() >= 0.5 * b.w() * b.h()) inside = true;
    }
    if (inside) continue;
    ChatMessage m;
    m.side = lean(region, b).value_or(MessageSide::buyer);
    m.box = b;
    m.picture = true;
    out.push_back(std::move(m));
  }

  std::stable_sort(out.begin(), out.end(), [](const ChatMessage& a, const ChatMessage& b) {
    return a.box.minY() < b.box.minY();
  });
  std::optional<std::string> stamp;
  for (ChatMessage& m : out) {
    if (m.side == MessageSide::workbench) {
      stamp = looksLikeTime(m.text) ? std::optional<std::string>(m.text) : std::nullopt;
      continue;
    }
    m.time = std::move(stamp);
    stamp.reset();
  }
  return out;
}

AlsoRead readMessages(const Rect& region, std::shared_ptr<std::vector<ChatMessage>> into) {
  return [region, into](const Bitmap& image, double scale, const CaptureResult& read,
                        const std::shared_ptr<RecognizerPool>&) {
    auto lines = read.lines.find("msgs");
    if (lines == read.lines.end()) return;
    const Rect whole{0, 0, image.width / scale, image.height / scale};
    *into = groupMessages(image, scale, intersect(region, whole), lines->second, read.blocks);
  };
}

nlohmann::json messagesJSON(const std::vector<ChatMessage>& messages) {
  nlohmann::json out = nlohmann::json::array();
  for (const ChatMessage& m : messages) {
    nlohmann::json j = {
        {"side", sideWord(m.side)}, {"text", m.text}, {"box", boxJSON(m.box)}, {"lines", m.lines}};
    if (m.time) j["time"] = *m.time;
    if (m.picture) j["picture"] = true;
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace dunlin
