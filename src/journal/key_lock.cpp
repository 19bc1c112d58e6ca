#include "journal/key_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "journal/journal.h"

namespace dunlin {
namespace {

// The byte of a key: FNV-1a, kept well inside any file offset.
off_t byteOf(const std::string& key) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  return static_cast<off_t>(h & ((std::uint64_t{1} << 40) - 1));
}

bool setLock(int fd, const std::string& key, short type) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byteOf(key);
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

KeyLocks::KeyLocks(const std::string& journalPath) {
  const std::string path = journalPath + ".keys";
  // One descriptor for the life of the object: closing any descriptor of
  // the file would drop every lock the process holds on it.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0)
    throw JournalError("journal-unavailable", "cannot open " + path + ": " + std::strerror(errno));
}

KeyLocks::~KeyLocks() {
  if (fd_ >= 0) ::close(fd_);
}

bool KeyLocks::lock(const std::string& key, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (setLock(fd_, key, F_WRLCK)) return true;
    if (errno != EAGAIN && errno != EACCES)
      throw JournalError("journal-unavailable",
                         std::string("cannot lock a key: ") + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void KeyLocks::unlock(const std::string& key) { setLock(fd_, key, F_UNLCK); }

}  // namespace dunlin
