// Command words whose handlers are not built yet answer like unknown words.
#include "commands/commands.h"
#include "host/outcome.h"

namespace dunlin::commands {

void snapshot(Context&) { fail("unknown-command"); }
void send(Context&) { fail("unknown-command"); }

}  // namespace dunlin::commands
