/*
 * Names another process holding a file's lock: it takes the file's device and inode, scans the
 * kernel's lock table for the first line with both, and looks up that line's process id for its
 * command line.
 */
#include "commands/lock_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace dunlin {
namespace {

// The command line of a process, its arguments joined by spaces.
std::string commandOf(long pid) {
  // An exited process, or one without a command line, yields an empty string, and the caller then
  // leaves "command" out.
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw)
    if (c == '\0') c = ' ';
  if (raw.size() > 200) raw.resize(200);
  return raw;
}

}  // namespace

std::optional<nlohmann::json> captureLockHolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::ifstream locks("/proc/locks");
  std::string line;
  // "1: FLOCK  ADVISORY  WRITE 4321 08:01:123456 0 EOF"
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string n, kind, mode, access, where;
    long pid = 0;
    // A waiter's line has an extra "->" before the kind, so a word stands where the pid is read
    // and the line is skipped.
    if (!(fields >> n >> kind >> mode >> access >> pid >> where)) continue;
    if (kind != "FLOCK" || pid <= 0 || pid == ::getpid()) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // Device numbers are hexadecimal, the inode decimal: 08:01:123456 gives 8, 1 and 123456.
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode != st.st_ino || major != ::major(st.st_dev) || minor != ::minor(st.st_dev)) continue;
    nlohmann::json holder = {{"pid", pid}};
    if (std::string command = commandOf(pid); !command.empty()) holder["command"] = command;
    return holder;
  }
  return std::nullopt;
}

}  // namespace dunlin
