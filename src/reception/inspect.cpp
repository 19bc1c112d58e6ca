#include "reception/inspect.h"

#include <algorithm>
#include <array>

#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/walk.h"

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
  Rect inputRect;
};

bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

// Attributes read with each element's role, in this order.
constexpr std::array<std::string_view, 4> prefetch = {"AXPosition", "AXSize", "AXValue", "AXTitle"};

void collect(Platform& p, const Visit& v, Reception& r, Candidates& c) {
  const Rect box = rectOf(v.attrs[0], v.attrs[1]).value_or(Rect{});
  if (v.role == "AXStaticText") {
    std::string value = textOf(v.attrs[2]);
    if (!value.empty()) c.staticTexts.push_back({v.el, std::move(value), box});
  } else if (v.role == "AXButton") {
    if (textOf(v.attrs[3]) == "转发当前用户") c.forwardRect = box;
  } else if (v.role == "AXTextArea") {
    if (box.w() > 200 && (!r.input || box.w() > c.inputRect.w())) {
      r.input = v.el;
      c.inputRect = box;
    }
  } else if (v.role == "AXSplitGroup") {
    if (box.w() > (c.splitRect ? c.splitRect->w() : 0)) c.splitRect = box;
  } else if (v.role == "AXGrowArea") {
    c.growRects.push_back(box);
  } else if (v.role == "AXGroup") {
    std::string title = textOf(v.attrs[3]);
    if (!title.empty()) {
      // The action list is the one extra round trip, so it is asked last.
      if (within(box.w(), 180, 320) && within(box.h(), 36, 90)) {
        std::vector<std::string> names = actions(p, v.el);
        if (std::find(names.begin(), names.end(), "AXPress") != names.end())
          r.convs.push_back({v.el, std::move(title), box});
      }
    } else if (within(box.w(), 360, 640) && box.h() >= 400) {
      c.sideRects.push_back(box);
    }
  } else if (v.role == "AXSheet") {
    if (!r.sheet) r.sheet = v.el;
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

// The leftmost of the texts that pass, the earliest on equal left edges.
template <class Pred>
const Text* leftmost(const std::vector<Text>& texts, Pred pass) {
  const Text* best = nullptr;
  for (const Text& t : texts)
    if (pass(t) && (!best || t.box.minX() < best->box.minX())) best = &t;
  return best;
}

}  // namespace

void readSheet(Platform& p, const Element& sheet, Reception& into) {
  into.sheet = sheet;
  static constexpr std::array<std::string_view, 2> names = {"AXValue", "AXTitle"};
  walk(p, sheet, 0, 40, names, [&](const Visit& v) {
    if (v.role == "AXStaticText") {
      std::string value = textOf(v.attrs[0]);
      if (!value.empty()) into.sheetTexts.push_back(std::move(value));
    } else if (v.role == "AXButton") {
      std::string title = textOf(v.attrs[1]);
      if (!title.empty()) into.sheetButtons.push_back({v.el, std::move(title)});
    }
  });
}

Reception inspect(Platform& p, const Element& win, std::string_view title) {
  Reception r(win, rect(p, win).value_or(Rect{}));
  const Rect frame = r.frame();
  r.account = windowAccount(p, win, title);

  Candidates c;
  // A titled group may be a conversation entry, whose actions the visitor reads.
  static const SubtreePause entries[] = {{"AXGroup", "AXTitle"}};
  walk(
      p, win, 0, 40, prefetch, [&](const Visit& v) { collect(p, v, r, c); }, entries);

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
  }

  if (r.sheet) {
    Element sheet = *r.sheet;
    readSheet(p, sheet, r);
  }
  return r;
}

}  // namespace dunlin
