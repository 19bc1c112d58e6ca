// Command words whose handlers are not built yet answer like unknown words.
#include "commands/commands.h"
#include "host/outcome.h"

namespace dunlin::commands {

void open(Context&) { fail("unknown-command"); }
void focus(Context&) { fail("unknown-command"); }
void dismiss(Context&) { fail("unknown-command"); }
void reception(Context&) { fail("unknown-command"); }

}  // namespace dunlin::commands
