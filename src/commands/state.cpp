/*
 * Builds a process's starting state; the lock path includes the real user id, so each user has a
 * separate capture lock.
 */
#include "commands/state.h"

#include <unistd.h>

#include "journal/journal_path.h"

namespace dunlin {

std::string captureLockPathForUser() {
  return "/tmp/dunlin-capture-" + std::to_string(::getuid()) + ".lock";
}

State initialState(std::string cmd) {
  State s;
  s.captureLockPath = captureLockPathForUser();
  s.journalPath = journalPathForUser();
  s.cmd = std::move(cmd);
  return s;
}

}  // namespace dunlin
