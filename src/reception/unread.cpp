#include "reception/unread.h"

#include <array>
#include <string_view>

#include "desktop/element.h"
#include "desktop/walk.h"

namespace dunlin {

std::optional<int> badgeCount(const std::string& text) {
  std::string_view digits = text;
  const bool more = !digits.empty() && digits.back() == '+';
  if (more) digits.remove_suffix(1);
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return more ? n + 1 : n;
}

std::vector<std::optional<int>> badgeElements(Platform& p, const std::vector<ConvEntry>& convs) {
  static constexpr std::array<std::string_view, 3> read = {"AXValue", "AXPosition", "AXSize"};
  std::vector<std::optional<int>> out;
  for (const ConvEntry& c : convs) {
    std::optional<int> count;
    walk(p, c.el, 0, 2, read, [&](const Visit& v) {
      if (count || v.role != "AXStaticText") return;
      const std::string value = textOf(v.attrs[0]);
      std::optional<int> n = badgeCount(value);
      std::optional<Rect> box = rectOf(v.attrs[1], v.attrs[2]);
      if (!n || !box || value == c.nick) return;
      if (box->w() > 32 || box->h() > 24 || box->midY() >= c.box.midY()) return;
      count = n;
    });
    out.push_back(count);
  }
  return out;
}

bool badgeInView(const ConvEntry& entry, const Rect& view) {
  const Rect box = entry.box.standardized();
  const Rect upper{box.x, box.y, box.width, box.height / 2};
  return !upper.empty() && upper.minX() >= view.minX() && upper.maxX() <= view.maxX() &&
         upper.minY() >= view.minY() && upper.maxY() <= view.maxY();
}

Rect listInView(const Reception& r) { return r.listView.value_or(r.frame()); }

nlohmann::json unreadJSON(const std::optional<int>& count, bool inView) {
  if (count) return *count;
  return inView ? nlohmann::json(0) : nlohmann::json(nullptr);
}

}  // namespace dunlin
