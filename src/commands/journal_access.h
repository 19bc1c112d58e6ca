// The journal as the commands use it: opened once per process, its
// failures turned into outcomes.
#pragma once

#include <memory>

#include "commands/context.h"
#include "journal/journal.h"
#include "journal/key_lock.h"

namespace dunlin {

struct OpenJournal {
  std::unique_ptr<Journal> db;
  std::unique_ptr<KeyLocks> locks;
};

namespace commands {

// The context's journal, opened at the state's journal path when first
// asked for; a journal that cannot be opened ends the command with its step
// word ("journal-unavailable", "journal-busy") and "error".
OpenJournal& journalOf(Context& ctx);

// Runs `f`; a JournalError ends the command as journalOf's failures do.
template <typename F>
auto journalDo(F&& f) -> decltype(f());

[[noreturn]] void failJournal(const JournalError& e);

template <typename F>
auto journalDo(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const JournalError& e) {
    failJournal(e);
  }
}

}  // namespace commands
}  // namespace dunlin
