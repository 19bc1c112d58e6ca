// The fingerprints of what a bot waits on in the reception window, one per
// aspect ("messages", "unread", "order", "header", "sheet", "notice"): what
// "wait" compares from look to look and hands back as its mark, and what
// "snapshot" gives on request so that a bot can act and then wait since what
// it saw.
#pragma once

#include <map>
#include <string>

#include "base/outcome.h"
#include "commands/context.h"
#include "reception/reception.h"

namespace dunlin::commands {

// One capture (for the message region and drawn badges) besides the tree.
// A capture that fails adds "captureError" (and "captureHolder" when the
// lock's holder is known) to `keys` and leaves out the aspects it would have
// given; so do parts the reading could not read whole. With `unread`,
// entries of keys["convs"] carry the counts of badge elements.
std::map<std::string, std::string> windowMark(Context& ctx, const Reception& r, Outcome& keys,
                                              bool unread);

}  // namespace dunlin::commands
