/*
 * Works out where an undelivered message's mark goes and what it says.
 */
#include "delivery_mark.h"

namespace dunlin::sim {

std::optional<DeliveryMark> deliveryMark(const MessageLayout& m) {
  if (!m.message || m.message->delivery == Delivery::done) return std::nullopt;
  const Rect& b = m.bubble;
  bool failed = m.message->delivery == Delivery::failed;
  // Left of the bubble, 22 is the mark's 16 points plus a 6-point gap.
  double x = m.message->from == Side::seller ? b.x - 22 : b.x + b.width + 6;
  return DeliveryMark{{x, b.y + b.height / 2 - 8, 16, 16}, failed ? "发送失败" : "发送中", failed};
}

}  // namespace dunlin::sim
