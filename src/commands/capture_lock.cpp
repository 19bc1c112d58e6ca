#include "commands/capture_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace dunlin {
namespace {

// Errors that say the system ran short, not that someone else holds the
// lock or something other than the user's lock file stands at the path.
bool shortOfResources(int err) {
  return err == EMFILE || err == ENFILE || err == ENOSPC || err == EDQUOT || err == ENOMEM ||
         err == EROFS || err == EIO || err == ENOLCK;
}

std::string described(int err) {
  std::string why = std::strerror(err);
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return "capture-lock-failed: " + why;
}

}  // namespace

int tryCaptureLock(const std::string& path, std::string* failure) {
  if (failure) failure->clear();
  // A file removed between the open and the lock is locked in vain: try
  // again on the one the path names now, a few times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (failure && shortOfResources(errno)) *failure = described(errno);
      return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
      ::close(fd);
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (failure && err != EWOULDBLOCK && shortOfResources(err)) *failure = described(err);
      return -1;
    }
    if (captureLockHeldAt(fd, path)) return fd;
    releaseCaptureLock(fd);
  }
  return -1;
}

bool captureLockHeldAt(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  if (fd < 0 || ::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void releaseCaptureLock(int fd) {
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace dunlin
