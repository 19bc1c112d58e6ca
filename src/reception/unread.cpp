/*
 * Decides which texts count as unread badges and what to report for an entry without one.
 */
#include "reception/unread.h"

#include <string_view>

namespace dunlin {

std::optional<int> badgeCount(const std::string& text) {
  std::string_view digits = text;
  const bool more = !digits.empty() && digits.back() == '+';
  if (more) digits.remove_suffix(1);
  // A lone "+" has no digits left; six at most keep n within int, "999999+" giving 1000000.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return more ? n + 1 : n;
}

bool isBadge(const ConvEntry& entry, const std::string& text, const Rect& box) {
  return text != entry.nick && box.w() <= 32 && box.h() <= 24 && box.midY() < entry.box.midY();
}

bool badgeInView(const ConvEntry& entry, const Rect& view) {
  const Rect box = entry.box.standardized();
  // An entry 60 high at y 100 needs just 100 to 130 inside the view.
  const Rect upper{box.x, box.y, box.width, box.height / 2};
  return !upper.empty() && upper.minX() >= view.minX() && upper.maxX() <= view.maxX() &&
         upper.minY() >= view.minY() && upper.maxY() <= view.maxY();
}

Rect listInView(const Reception& r) { return r.listView.value_or(r.frame()); }

nlohmann::json unreadJSON(const std::optional<int>& count, bool inView) {
  // A count that was read is reported even for an entry out of view.
  if (count) return *count;
  return inView ? nlohmann::json(0) : nlohmann::json(nullptr);
}

}  // namespace dunlin
