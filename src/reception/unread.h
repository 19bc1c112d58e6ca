// Unread counts of the conversation list, from badge elements where the
// workbench exposes them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reception/reception.h"
#include "seam/platform.h"

namespace dunlin {

// A badge's text as a count: "3" gives 3; "99+" (a count past what the badge
// shows) gives one more than its digits, 100. Nullopt for anything else.
std::optional<int> badgeCount(const std::string& text);

// The count of each entry's badge element, in entry order: a static text
// inside the entry (at most three levels down) whose value is a count, at
// most 32 by 24 points, in the entry's upper half, and not the entry's own
// title. Nullopt where an entry shows none.
std::vector<std::optional<int>> badgeElements(Platform& p, const std::vector<ConvEntry>& convs);

}  // namespace dunlin
