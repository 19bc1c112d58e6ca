#include "reception/inspect.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/walk.h"
#include "reception/unread.h"
#include "seam/token_map.h"

namespace dunlin {
namespace {

constexpr std::array<std::string_view, 4> statusWords = {"在线", "挂起", "离线", "忙碌"};

struct Text {
  Element el;
  std::string text;
  Rect box;
};

// What one walk of the window collects before the geometric rules run.
struct Candidates {
  std::vector<Text> staticTexts;
  std::optional<Rect> forwardRect;
  std::optional<Rect> splitRect;
  std::vector<Rect> growRects;
  std::vector<Rect> sideRects;
  std::unordered_map<std::uint64_t, Rect> scrollAreas;
  Rect inputRect;
  // Walk order of the elements kept, for the rules that pick the first or
  // the last: elements read again are visited after the others.
  WalkOrder forwardOrder, inputOrder, splitOrder, sheetOrder;
  // Where each visited element hangs and what box it has, to tell which part
  // an element that failed to read belongs to.
  struct Place {
    std::uint64_t parent = 0;
    std::optional<Rect> box;
  };
  TokenMap<Place> places;
  struct Failed {
    std::uint64_t token;
    std::string role;
    std::int32_t err;
  };
  std::vector<Failed> failed;
  // (walk order, index in convs) of each entry: an entry read again is
  // visited late and put back in its place.
  std::vector<std::pair<WalkOrder, std::size_t>> convOrder;
  // Static texts that read as a badge's count, in the order visited.
  struct Count {
    std::uint64_t token;
    int count;
    std::string text;
    Rect box;
  };
  std::vector<Count> counts;
};

void inWalkOrder(Reception& r, Candidates& c) {
  std::stable_sort(c.convOrder.begin(), c.convOrder.end());
  std::vector<ConvEntry> sorted;
  sorted.reserve(r.convs.size());
  for (const auto& [order, index] : c.convOrder) sorted.push_back(std::move(r.convs[index]));
  r.convs = std::move(sorted);
}

// The longest one walk of the window may take: a window of many thousand
// elements is reported partial ("too-long") rather than holding the command.
constexpr std::uint64_t inspectLimitMicros = 10'000'000;

bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

// Attributes read with each element's role, in this order.
constexpr std::array<std::string_view, 4> prefetch = {"AXPosition", "AXSize", "AXValue", "AXTitle"};

const std::vector<std::string>& prefetchNames() {
  static const std::vector<std::string> names(prefetch.begin(), prefetch.end());
  return names;
}

// A titled group of an entry's size may be a conversation entry: one that can
// be pressed. Its action names are the one read beyond the prefetch.
const SubtreeActions& entryShape() {
  static const SubtreeActions shape{"AXGroup", "AXTitle", "AXPosition", "AXSize",      180,
                                    320,       36,        90,           readAgainTimes};
  return shape;
}

void collect(Platform& p, const Visit& v, Reception& r, Candidates& c) {
  const std::optional<Rect> read = rectOf(v.attrs[0], v.attrs[1]);
  const Rect box = read.value_or(Rect{});
  c.places[v.el.token()] = {v.parent, read};
  if (v.failed) c.failed.push_back({v.el.token(), v.role, v.failed});
  if (v.role == "AXStaticText") {
    std::string value = textOf(v.attrs[2]);
    if (std::optional<int> n = badgeCount(value); n && read)
      c.counts.push_back({v.el.token(), *n, value, *read});
    if (!value.empty()) c.staticTexts.push_back({v.el, std::move(value), box});
  } else if (v.role == "AXButton") {
    // The last in walk order wins.
    if (textOf(v.attrs[3]) == "转发当前用户" && (!c.forwardRect || v.order >= c.forwardOrder)) {
      c.forwardRect = box;
      c.forwardOrder = v.order;
    }
  } else if (v.role == "AXTextArea") {
    // The first widest in walk order.
    if (box.w() > 200 && (!r.input || box.w() > c.inputRect.w() ||
                          (box.w() == c.inputRect.w() && v.order < c.inputOrder))) {
      r.input = v.el;
      c.inputRect = box;
      c.inputOrder = v.order;
    }
  } else if (v.role == "AXSplitGroup") {
    const double widest = c.splitRect ? c.splitRect->w() : 0;
    if (box.w() > widest || (c.splitRect && box.w() == widest && v.order < c.splitOrder)) {
      c.splitRect = box;
      c.splitOrder = v.order;
    }
  } else if (v.role == "AXScrollArea") {
    if (read) c.scrollAreas[v.el.token()] = box.standardized();
  } else if (v.role == "AXGrowArea") {
    c.growRects.push_back(box);
  } else if (v.role == "AXGroup") {
    std::string title = textOf(v.attrs[3]);
    if (!title.empty()) {
      if (entryShape().matches(v.role, v.attrs, prefetchNames())) {
        // The walk asks them with the entry's reads where it can.
        AxActions names = v.actions ? *v.actions : actionsAnswered(p, v.el);
        if (failedRead(names.err)) c.failed.push_back({v.el.token(), v.role, names.err});
        if (std::find(names.names.begin(), names.names.end(), "AXPress") != names.names.end()) {
          c.convOrder.emplace_back(v.order, r.convs.size());
          r.convs.push_back({v.el, std::move(title), box});
        }
      }
    } else if (within(box.w(), 360, 640) && box.h() >= 400) {
      c.sideRects.push_back(box);
    }
  } else if (v.role == "AXSheet") {
    if (!r.sheet || v.order < c.sheetOrder) {
      r.sheet = v.el;
      c.sheetOrder = v.order;
    }
  }
}

// Each entry's badge: the first text visited within three levels below it
// that shows as one (unread.h). The walk of the window reads every entry's
// texts already, so no entry is read again for it.
void entryBadges(Reception& r, const Candidates& c) {
  r.badges.assign(r.convs.size(), std::nullopt);
  std::unordered_map<std::uint64_t, std::size_t> entryAt;
  for (std::size_t i = 0; i < r.convs.size(); ++i) entryAt.emplace(r.convs[i].el.token(), i);
  for (const Candidates::Count& t : c.counts) {
    std::uint64_t at = t.token;
    for (int up = 0; up < badgeDepth; ++up) {
      const Candidates::Place* place = c.places.find(at);
      if (!place || place->parent == 0) break;
      at = place->parent;
      auto entry = entryAt.find(at);
      if (entry == entryAt.end()) continue;
      std::optional<int>& badge = r.badges[entry->second];
      if (!badge && isBadge(r.convs[entry->second], t.text, t.box)) badge = t.count;
    }
  }
}

bool inside(double x, double y, const Rect& s) {
  return s.minX() <= x && x < s.maxX() && s.minY() <= y && y < s.maxY();
}

void splitRegions(Reception& r, const Candidates& c) {
  if (!c.splitRect) return;
  const Rect& s = *c.splitRect;
  const Rect* top = nullptr;
  for (const Rect& g : c.growRects)
    if (inside(g.midX(), g.midY(), s) && (!top || g.minY() < top->minY())) top = &g;
  if (top && top->minY() - s.minY() > 80) {
    r.msgBox = Rect{s.minX(), s.minY(), s.w(), top->minY() - s.minY()};
  } else if (r.input && c.inputRect.minY() - s.minY() > 80) {
    r.msgBox = Rect{s.minX(), s.minY(), s.w(), c.inputRect.minY() - s.minY() - 40};
  }
  const Rect* tallest = nullptr;
  for (const Rect& side : c.sideRects)
    if (side.minX() >= s.maxX() - 4 && (!tallest || side.h() > tallest->h())) tallest = &side;
  if (tallest) r.sideBox = *tallest;
}

// The frame of the nearest scroll area above the first entry, within the
// window: an entry a virtualised list keeps just beyond its edge lies there
// in the window yet out of sight.
std::optional<Rect> listView(const Reception& r, const Candidates& c) {
  if (r.convs.empty()) return std::nullopt;
  std::uint64_t at = r.convs.front().el.token();
  for (int hops = 0; hops < 64; ++hops) {
    const Candidates::Place* place = c.places.find(at);
    if (!place) return std::nullopt;
    at = place->parent;
    auto area = c.scrollAreas.find(at);
    if (area != c.scrollAreas.end()) return intersect(area->second, r.frame().standardized());
  }
  return std::nullopt;
}

// The leftmost of the texts that pass, the earliest on equal left edges.
template <class Pred>
const Text* leftmost(const std::vector<Text>& texts, Pred pass) {
  const Text* best = nullptr;
  for (const Text& t : texts)
    if (pass(t) && (!best || t.box.minX() < best->box.minX())) best = &t;
  return best;
}

bool holds(const Rect& r, double x, double y) {
  return r.minX() <= x && x <= r.maxX() && r.minY() <= y && y <= r.maxY();
}

// The parts of the record an element that failed to read may have belonged
// to: those whose region holds the middle of its box, or of its nearest
// ancestor's with a box smaller than the window. Without such a box, every
// part.
void placeFailures(const Reception& r, const Candidates& c, ReadGaps& gaps) {
  const Rect frame = r.frame().standardized();
  for (const Candidates::Failed& f : c.failed) {
    if (f.role == "AXTextArea") {
      gaps.add("input", f.err);
      continue;
    }
    std::optional<Rect> box;
    std::uint64_t at = f.token;
    for (int hops = 0; hops < 64 && !box; ++hops) {
      const Candidates::Place* it = c.places.find(at);
      if (!it) break;
      const std::optional<Rect>& b = it->box;
      if (b && b->w() * b->h() > 0 && b->w() * b->h() < 0.9 * frame.w() * frame.h()) box = b;
      at = it->parent;
    }
    if (!box) {
      gaps.addAll(f.err);
      continue;
    }
    std::vector<std::pair<const char*, std::optional<Rect>>> regions = {
        {"msgBox", r.msgBox},
        {"sideBox", r.sideBox},
        {"status", Rect{frame.minX(), frame.minY(), frame.w(), 130}}};
    if (r.input) regions.push_back({"input", c.inputRect});
    if (c.forwardRect)
      regions.push_back(
          {"header", Rect{frame.minX() + 300, c.forwardRect->minY() - 8,
                          c.forwardRect->maxX() - frame.minX() - 300, c.forwardRect->h() + 16}});
    // The list column: the entries' region, or all left of the split view.
    if (r.convBox)
      regions.push_back({"convs", r.convBox});
    else if (c.splitRect)
      regions.push_back({"convs", Rect{frame.minX(), frame.minY(),
                                       c.splitRect->minX() - frame.minX(), frame.h()}});
    bool placed = false;
    for (const auto& [part, region] : regions)
      if (region && holds(*region, box->midX(), box->midY())) {
        gaps.add(part, f.err);
        placed = true;
      }
    if (!placed) gaps.addAll(f.err);
  }
}

}  // namespace

void readSheet(Platform& p, const Element& sheet, Reception& into) {
  into.sheet = sheet;
  static constexpr std::array<std::string_view, 2> names = {"AXValue", "AXTitle"};
  const std::int32_t unlisted = walk(p, sheet, 0, 40, names, [&](const Visit& v) {
    if (v.failed) into.gaps.add("sheet", v.failed);
    if (v.role == "AXStaticText") {
      std::string value = textOf(v.attrs[0]);
      if (!value.empty()) into.sheetTexts.push_back(std::move(value));
    } else if (v.role == "AXButton") {
      std::string title = textOf(v.attrs[1]);
      if (!title.empty()) into.sheetButtons.push_back({v.el, std::move(title)});
    }
  });
  if (unlisted) into.gaps.add("sheet", unlisted);
}

Reception inspect(Platform& p, const Element& win, std::string_view title) {
  Reception r(win, rect(p, win).value_or(Rect{}));
  const Rect frame = r.frame();
  r.account = windowAccount(p, win, title);

  Candidates c;
  const std::int32_t unlisted = walk(
      p, win, 0, 40, prefetch, [&](const Visit& v) { collect(p, v, r, c); }, {},
      p.clockMicros() + inspectLimitMicros, &entryShape());
  if (unlisted) r.gaps.addAll(unlisted);
  inWalkOrder(r, c);
  entryBadges(r, c);

  splitRegions(r, c);

  if (c.forwardRect) {
    const Rect f = *c.forwardRect;
    const Text* header = leftmost(c.staticTexts, [&](const Text& t) {
      return std::abs(t.box.midY() - f.midY()) < 8 && f.minX() > t.box.maxX() &&
             t.box.minX() > frame.minX() + 300;
    });
    if (header) {
      r.header = header->el;
      r.headerNick = header->text;
    }
  }

  const Text* status = leftmost(c.staticTexts, [&](const Text& t) {
    return std::find(statusWords.begin(), statusWords.end(), t.text) != statusWords.end() &&
           t.box.minY() - frame.minY() < 130;
  });
  if (status) r.status = status->text;

  if (!r.convs.empty()) {
    Rect u = r.convs.front().box.standardized();
    for (const ConvEntry& e : r.convs) u = unite(u, e.box);
    r.convBox = Rect{u.minX(), u.minY(), u.w(), std::max(u.h(), frame.maxY() - u.minY() - 8)};
    r.listView = listView(r, c);
  }

  if (r.sheet) {
    Element sheet = *r.sheet;
    readSheet(p, sheet, r);
  }
  placeFailures(r, c, r.gaps);
  return r;
}

}  // namespace dunlin
