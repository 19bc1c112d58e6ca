// The reception window as one inspection saw it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reception/read_gaps.h"
#include "seam/platform.h"

namespace dunlin {

// One entry of the conversation list: the pressable entry, its nick, its box.
struct ConvEntry {
  Element el;
  std::string nick;
  Rect box;
};

struct SheetButton {
  Element el;
  std::string title;
};

// Screen rectangles throughout; nothing is refreshed after the inspection.
class Reception {
 public:
  Reception(Element win, Rect frame) : win_(std::move(win)), frame_(frame) {}

  const Element& win() const { return win_; }
  const Rect& frame() const { return frame_; }

  std::string account;
  std::optional<Element> header;  // present exactly when headerNick is not empty
  std::string headerNick;
  std::optional<Element> input;
  std::optional<Rect> convBox;  // present exactly when convs is not empty
  std::vector<ConvEntry> convs;
  std::vector<std::optional<int>> badges;  // of each entry, in entry order (unread.h)
  // The part of the list that can be seen: the frame of the scroll area that
  // holds the entries, within the window. Absent where the tree gives none.
  std::optional<Rect> listView;
  std::optional<Rect> msgBox;  // only with a split view
  std::optional<Rect> sideBox;
  std::optional<Element> sheet;
  std::vector<std::string> sheetTexts;
  std::vector<SheetButton> sheetButtons;
  std::string status;  // "", "在线", "挂起", "离线" or "忙碌"
  ReadGaps gaps;       // what the reading could not read whole
  int tries = 1;       // readings of the window it took

  // The box relative to the window's top-left corner, each number truncated
  // toward zero (saturating, so any input gives four integers).
  std::array<std::int64_t, 4> rel(const Rect& r) const;

 private:
  Element win_;
  Rect frame_;
};

}  // namespace dunlin
