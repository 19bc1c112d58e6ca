// What "send" tells whoever records its progress, at the two instants that
// matter to a retry: before the reply's text goes into the box, and before
// each Return press. The keyed send commits its journal there; an observer
// that throws (a Done) stops the send before that act.
#pragma once

#include "commands/context.h"

namespace dunlin::commands {

class SendObserver {
 public:
  virtual ~SendObserver() = default;
  virtual void beforeWrite() = 0;
  // `tries`: the press about to be made, from 1.
  virtual void beforeReturn(int tries) = 0;
};

// The send of the request's "nick" and "text", as the "send" command makes
// it; `observer` may be null. Ends by throwing its outcome.
void sendReply(Context& ctx, SendObserver* observer);

}  // namespace dunlin::commands
