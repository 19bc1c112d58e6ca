/*
 * Asks the kernel, through SO_PEERCRED, which user the peer had when the connection was made.
 */
#include "backends/peer_user.h"

#include <sys/socket.h>
#include <unistd.h>

namespace dunlin {

bool peerIsUserOrRoot(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid() || cred.uid == 0;
}

}  // namespace dunlin
