#include "commands/journal_access.h"

#include "base/outcome.h"

namespace dunlin::commands {

void failJournal(const JournalError& e) { fail(e.step, {{"error", e.what()}}); }

OpenJournal& journalOf(Context& ctx) {
  if (!ctx.journal) {
    auto j = std::make_shared<OpenJournal>();
    journalDo([&] {
      j->db = Journal::open(ctx.state.journalPath);
      j->locks = std::make_unique<KeyLocks>(ctx.state.journalPath);
      return 0;
    });
    ctx.journal = std::move(j);
  }
  return *ctx.journal;
}

}  // namespace dunlin::commands
