#include "base/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace dunlin {

void openMissingStdStreams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // Opened in order, so the lowest free descriptor is the closed one.
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

}  // namespace dunlin
