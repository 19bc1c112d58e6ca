// Unread counts of the conversation list, from badge elements where the
// workbench exposes them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reception/reception.h"
#include "seam/platform.h"

namespace dunlin {

// A badge's text as a count: "3" gives 3; "99+" (a count past what the badge
// shows) gives one more than its digits, 100. Nullopt for anything else.
std::optional<int> badgeCount(const std::string& text);

// An entry's badge element is the first static text inside it, at most
// badgeDepth levels down, whose value is a count (`text`), with a box
// (`box`) of at most 32 by 24 points in the entry's upper half, that is not
// the entry's own title. The inspection finds them (Reception::badges).
inline constexpr int badgeDepth = 3;
bool isBadge(const ConvEntry& entry, const std::string& text, const Rect& box);

// Whether an entry's badge can be seen: the upper half of its box, where a
// badge sits, lies within `view` (screen rectangles). An entry below the
// window's edge or scrolled away may have a count that no one can see.
bool badgeInView(const ConvEntry& entry, const Rect& view);

// Where the list's entries can be seen: its visible part where the tree gives
// one, else the window's frame.
Rect listInView(const Reception& r);

// An entry's "unread" as reported: the count where one was read, 0 where an
// entry in view shows none, null (unknown, not none) where an entry out of
// view shows none.
nlohmann::json unreadJSON(const std::optional<int>& count, bool inView);

}  // namespace dunlin
