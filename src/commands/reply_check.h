// Whether a reply is among the seller's messages the open conversation shows,
// and how the workbench marks it: what "verify" answers, and what a retried
// key looks at before it ever presses Return again.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "reception/reception.h"

namespace dunlin::commands {

struct ReplyCheck {
  // "delivered", "pending", "failed", "absent" or "unknown".
  std::string verdict;
  // Why it is unknown: "not-shown" (another conversation is open),
  // "no-region" (the window shows no message region), "no-picture" (no
  // screenshot), "not-read" (the picture shows messages, recognition read
  // none), "unsure" (a seller's message close to the reply, not it).
  std::string reason;
  // The message that decided it (the reply, or the near one): "text" as
  // recognised, "box", "time" when stamped.
  nlohmann::json seen = nullptr;
  nlohmann::json extra = nlohmann::json::object();  // "ocrError" for no-picture
};

// Looks at `r`'s open conversation, which must be `nick`'s, through one
// screenshot with recognition of the message region. Reads only.
ReplyCheck checkReply(Context& ctx, const Reception& r, const std::string& nick,
                      const std::string& text);

}  // namespace dunlin::commands
