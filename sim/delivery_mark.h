// The mark beside a seller message that is not delivered: a grey dot while
// it is on its way, a red one with "!" when it failed. The tree and the
// picture put it at the same place.
#pragma once

#include <optional>
#include <string>

#include "layout.h"

namespace dunlin::sim {

struct DeliveryMark {
  Rect box;             // window points, left of the bubble
  std::string meaning;  // the element's description: "发送中" or "发送失败"
  bool failed = false;
};

std::optional<DeliveryMark> deliveryMark(const MessageLayout& m);

}  // namespace dunlin::sim
