// The message area as something to scroll: its scroll area element, the
// vertical scroll bar whose value says where the view stands (0 the top of
// what is loaded, 1 the bottom), the page actions, and the busy indicator
// the workbench shows while it loads older messages.
#pragma once

#include <optional>
#include <string_view>

#include "reception/reception.h"
#include "seam/platform.h"

namespace dunlin::commands {

class MessageScroll {
 public:
  // The scroll area that holds the message region of `r`, with its vertical
  // bar where it has one (none while everything fits); nullopt when the
  // window has no such area.
  static std::optional<MessageScroll> find(Platform& p, const Reception& r);

  bool hasBar() const { return bar_.has_value(); }

  // The bar's value; nullopt when it cannot be read as a number (or there
  // is no bar).
  std::optional<double> value() const;
  // Whether the area shows its loading indicator now.
  bool loading() const;
  // One page up or down: the area's page action. False when refused.
  bool page(bool up) const;
  // Moves the view by writing the bar's value. False when refused.
  bool write(double value) const;
  // The area's frame (the view, screen points).
  const Rect& frame() const { return frame_; }
  // The bar's frame (screen points), when it has one.
  const std::optional<Rect>& barFrame() const { return barFrame_; }

 private:
  MessageScroll(Platform& p, Element area, Rect frame, std::optional<Element> bar,
                std::optional<Rect> barFrame)
      : p_(&p), area_(std::move(area)), frame_(frame), bar_(std::move(bar)), barFrame_(barFrame) {}

  Platform* p_;
  Element area_;
  Rect frame_;
  std::optional<Element> bar_;
  std::optional<Rect> barFrame_;
};

}  // namespace dunlin::commands
