/*
 * A process-wide count around an flock on a per-user file: the outermost section takes the lock,
 * and the last one out drops it by closing the descriptor.
 */
#include "support/serial.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace dunlin::testing {
namespace {

std::mutex mu;
int depth = 0;
int fd = -1;

}  // namespace

SerialSection::SerialSection() {
  std::lock_guard<std::mutex> lock(mu);
  if (depth++ > 0) return;
  std::string path = "/tmp/dunlin-tests-" + std::to_string(getuid()) + ".serial";
  // Close-on-exec, since a descriptor inherited by a child would keep the lock held.
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) flock(fd, LOCK_EX);
}

SerialSection::~SerialSection() {
  std::lock_guard<std::mutex> lock(mu);
  if (--depth > 0) return;
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace dunlin::testing
