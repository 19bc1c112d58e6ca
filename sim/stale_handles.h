// Handles that go stale: the workbench re-creates the rows of its
// conversation list when the list re-sorts (a new message moves a
// conversation up) and the rows of its message area when the area scrolls,
// so handles read before then fail, as on the real app.
#pragma once

#include <string>

#include "ax_tree.h"
#include "layout.h"

namespace dunlin::sim {

// What to append to the keys of the list's rows: "" while they are the
// first rows made, then "~<generation>" after each re-sort. Always "" unless
// the window's list rows go stale.
std::string listRowsSuffix(TokenTable& tokens, const std::string& windowKey,
                           const ReceptionScene& r);

// The same for the message rows, made again whenever the messages in view
// change (a new message scrolls the area, another conversation opens).
std::string messageRowsSuffix(TokenTable& tokens, const std::string& windowKey,
                              const ReceptionScene& r, const ReceptionLayout& L);

}  // namespace dunlin::sim
