/*
 * Starts a program with posix_spawn and follows it through a pipe and its process id. The
 * constructor hands the child the write end as descriptor 3, waitReady reads a line from the other
 * end, and signal, pause and wait act on the process. They share status_: wait fills it once the
 * child is reaped, after which signal and the destructor leave that id alone, as the system may
 * reuse it.
 */
#include "remote_sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace dunlin::testing {

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::string& errFile, const std::map<std::string, std::string>& env)
    : errFile_(errFile) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, ready[1], 3);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);

  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Applied after the inherited variables, so an entry in env replaces one of the same name.
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envStrings, argv{program};
  for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("--ready-fd");
  argv.push_back("3");
  // Pointers are taken only once both string vectors are complete, because growing a vector may
  // move its strings and leave these dangling.
  std::vector<char*> envp, argp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& s : argv) argp.push_back(s.data());
  argp.push_back(nullptr);
  int rc = posix_spawn(&pid_, program.c_str(), &fa, nullptr, argp.data(), envp.data());
  // The parent's write end is closed next; held open, it would keep waitReady from seeing end of
  // file when the child exits.
  posix_spawn_file_actions_destroy(&fa);
  ::close(ready[1]);
  ready_ = ready[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
}

// SIGKILL also ends a child that pause left stopped, so the blocking waitpid can reap it.
SimProcess::~SimProcess() {
  if (ready_ >= 0) ::close(ready_);
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::string> SimProcess::waitReady(double timeoutSeconds) {
  std::string line;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{ready_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    // One byte at a time, so nothing after the newline is taken from the pipe.
    ssize_t n = ::read(ready_, &c, 1);
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

void SimProcess::signal(int sig) {
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

bool SimProcess::pause(double timeoutSeconds) {
  signal(SIGSTOP);
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The last ')' is sought because the name may hold one itself: in "12 (a) b) T 1" it is at
    // index 8 and the state at 10.
    auto close = text.rfind(')');  // the state follows the command name
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T')
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int SimProcess::wait(double timeoutSeconds) {
  if (status_) return *status_;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    int ws = 0;
    pid_t r = ::waitpid(pid_, &ws, WNOHANG);
    if (r == pid_) {
      // An exit with 3 gives 3; death by SIGKILL (9) gives 137. The value is kept because a reaped
      // child cannot be waited for again.
      status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
      return *status_;
    }
    // Checked after waitpid, so even a zero time-out looks at the child once.
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Reads the file afresh on each call, so it also works while the child is running; a file that
// cannot be opened gives an empty string.
std::string SimProcess::errors() const {
  std::ifstream in(errFile_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace dunlin::testing
