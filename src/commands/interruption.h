// A signal that asks the process to end (SIGTERM, SIGINT, SIGHUP) while a
// command is on its way to an irreversible step: the command notes it,
// tidies up and gives its outcome, and the process ends once that outcome
// is written.
#pragma once

namespace dunlin::commands {

// While one lives, those signals are noted instead of ending the process;
// the handlers of before come back when it ends.
class Interruptible {
 public:
  Interruptible();
  ~Interruptible();
  Interruptible(const Interruptible&) = delete;
  Interruptible& operator=(const Interruptible&) = delete;
};

// Whether such a signal was noted.
bool interrupted();

// After the outcome is written: a noted signal ends the process now, as the
// signal would have (its default action).
void endIfInterrupted();

}  // namespace dunlin::commands
