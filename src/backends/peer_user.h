// Who is at the other end of a local socket.
#pragma once

namespace dunlin {

// Whether the peer of the connected local socket `fd` runs as this process's
// effective user or as root: the only peers either end of the simulator's
// socket talks to. False when the kernel cannot tell.
bool peerIsUserOrRoot(int fd);

}  // namespace dunlin
