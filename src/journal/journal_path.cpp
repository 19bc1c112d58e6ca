#include "journal/journal_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace dunlin {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string home() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

}  // namespace

std::string journalPathForUser() {
  if (std::string path = env(journalEnv); !path.empty()) return path;
#ifdef __APPLE__
  const std::string h = home();
  return h.empty() ? "" : h + "/Library/Application Support/dunlin/journal.sqlite";
#else
  // Only an absolute state home counts; a relative one is to be ignored.
  std::string state = env("XDG_STATE_HOME");
  if (state.empty() || state[0] != '/') {
    const std::string h = home();
    if (h.empty()) return "";
    state = h + "/.local/state";
  }
  return state + "/dunlin/journal.sqlite";
#endif
}

}  // namespace dunlin
