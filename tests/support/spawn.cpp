/*
 * Builds the argument and environment arrays a child needs and starts it through posix_spawn with
 * its SIGPIPE reset.
 */
#include "support/spawn.h"

#include <signal.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace dunlin::testing {
namespace {

// The result points into the strings themselves, so they must outlive it unchanged; the closing
// null marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    // Splits at the first '=' only: A=b=c gives the name A and the value b=c.
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const posix_spawn_file_actions_t* actions) {
  // An ignored signal stays ignored across exec, so without the attribute below the child would
  // inherit this.
  signal(SIGPIPE, SIG_IGN);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = argv, vars = environmentWith(env);
  std::vector<char*> argp = pointers(args), envp = pointers(vars);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argp[0], actions, &attr, argp.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number rather than setting errno.
  if (rc != 0) throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(rc));
  return pid;
}

}  // namespace dunlin::testing
