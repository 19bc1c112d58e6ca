/*
 * Locates the scroll area around the messages and drives it through accessibility calls. The
 * search keeps the area, its vertical bar and both frames; later calls read the bar's value and
 * the busy indicator afresh, while the frames stay as they were found. The platform is kept by
 * pointer, so it must outlive the object.
 */
#include "commands/message_scroll.h"

#include <array>
#include <string>
#include <vector>

#include "desktop/element.h"
#include "desktop/walk.h"

namespace dunlin::commands {
namespace {

// Deep enough for the chat column's split group, shallow enough to keep out
// of the message rows below the area.
constexpr std::int64_t areaDepth = 8;

double overlapArea(const Rect& a, const Rect& b) {
  const Rect common = intersect(a, b);
  return common.w() * common.h();
}

}  // namespace

std::optional<MessageScroll> MessageScroll::find(Platform& p, const Reception& r) {
  if (!r.msgBox) return std::nullopt;
  const Rect msgs = *r.msgBox;
  static constexpr std::array<std::string_view, 2> frame = {"AXPosition", "AXSize"};
  std::optional<Element> area;
  Rect areaFrame;
  double best = 0;
  // Of the areas containing the centre of the message region, the one sharing the largest surface
  // with it wins; on a tie the first visited stays.
  walk(p, r.win(), 0, areaDepth, frame, [&](const Visit& v) {
    if (v.role != "AXScrollArea") return;
    // The attributes follow the order of `frame`: position first, then size.
    const std::optional<Rect> box = rectOf(v.attrs[0], v.attrs[1]);
    if (!box || !(box->minX() <= msgs.midX() && msgs.midX() < box->maxX() &&
                  box->minY() <= msgs.midY() && msgs.midY() < box->maxY()))
      return;
    if (const double o = overlapArea(*box, msgs); o > best) best = o, area = v.el, areaFrame = *box;
  });
  if (!area) return std::nullopt;
  for (const Element& kid : kids(p, *area)) {
    if (role(p, kid) != "AXScrollBar") continue;
    if (str(p, kid, "AXOrientation") != "AXVerticalOrientation") continue;
    return MessageScroll(p, *area, areaFrame, kid, rect(p, kid));
  }
  // Without a vertical bar the object is still usable: paging acts on the area, while value()
  // gives nullopt and write() false.
  return MessageScroll(p, *area, areaFrame, std::nullopt, std::nullopt);
}

std::optional<double> MessageScroll::value() const {
  if (!bar_) return std::nullopt;
  const AxRead read = readAnswered(*p_, *bar_, "AXValue");
  if (!read.ok()) return std::nullopt;
  if (const AxNumber* n = read.value.get<AxNumber>()) return n->value;
  return std::nullopt;
}

bool MessageScroll::loading() const {
  for (const Element& kid : kids(*p_, area_))
    if (role(*p_, kid) == "AXBusyIndicator") return true;
  return false;
}

bool MessageScroll::page(bool up) const {
  return p_->performAction(area_, up ? "AXScrollUpByPage" : "AXScrollDownByPage") == 0;
}

bool MessageScroll::write(double value) const {
  return bar_ && p_->setAttribute(*bar_, "AXValue", AxValue(AxNumber::fraction(value))) == 0;
}

}  // namespace dunlin::commands
