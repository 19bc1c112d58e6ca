/*
 * Checks whether a number of bytes still fits under the process's soft memory limits. For a limit
 * that is set, the matching usage is read afresh from /proc/self/status and subtracted. The first
 * limit with too little room yields the message; a limit or usage that cannot be read is passed
 * over.
 */
#include "vision/memory_headroom.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace dunlin {
namespace {

// Kilobytes of the /proc/self/status line `key` ("VmSize", "VmData").
std::optional<std::size_t> statusKb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return std::nullopt;
  char line[256];
  std::optional<std::size_t> kb;
  const std::size_t n = std::char_traits<char>::length(key);
  while (std::fgets(line, sizeof line, f))
    if (std::char_traits<char>::compare(line, key, n) == 0 && line[n] == ':') {
      unsigned long long v = 0;
      if (std::sscanf(line + n + 1, "%llu", &v) == 1) kb = static_cast<std::size_t>(v);
      break;
    }
  std::fclose(f);
  return kb;
}

// Rounds down, so a shortfall under 1 MB can show equal figures.
std::string mb(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

std::optional<std::string> memoryShortOf(std::size_t bytes) {
  struct Limit {
    int resource;
    const char* usage;
  };
  for (const Limit& l : {Limit{RLIMIT_AS, "VmSize"}, Limit{RLIMIT_DATA, "VmData"}}) {
    rlimit r{};
    if (::getrlimit(l.resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) continue;
    const std::optional<std::size_t> usedKb = statusKb(l.usage);
    if (!usedKb) continue;
    const std::size_t used = *usedKb << 10, limit = static_cast<std::size_t>(r.rlim_cur);
    // Usage can exceed a limit lowered later, and the unsigned subtraction would then wrap; 400 MB
    // used of 512 leaves 112.
    const std::size_t left = used < limit ? limit - used : 0;
    if (left < bytes)
      return "not enough memory: " + mb(left) + " left under the process's limit of " + mb(limit) +
             ", " + mb(bytes) + " needed";
  }
  return std::nullopt;
}

}  // namespace dunlin
