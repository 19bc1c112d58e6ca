#include "commands/interruption.h"

#include <signal.h>

#include <atomic>

namespace dunlin::commands {
namespace {

constexpr int held[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> noted{0};
struct sigaction before[3];

void note(int sig) { noted.store(sig); }

}  // namespace

Interruptible::Interruptible() {
  struct sigaction a = {};
  a.sa_handler = note;
  a.sa_flags = SA_RESTART;  // reads elsewhere in the process go on
  sigemptyset(&a.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(held[i], &a, &before[i]);
}

Interruptible::~Interruptible() {
  for (int i = 0; i < 3; ++i) sigaction(held[i], &before[i], nullptr);
}

bool interrupted() { return noted.load() != 0; }

void endIfInterrupted() {
  const int sig = noted.load();
  if (sig == 0) return;
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace dunlin::commands
