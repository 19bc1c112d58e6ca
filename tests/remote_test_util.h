// What the socket tests share: a private temporary directory and a served
// desktop on a socket in it.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "remote_fake_desktop.h"
#include "sim/server.h"
#include "sim/server_socket.h"

namespace dunlin::testing {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/dunlin-test-XXXXXX";
    if (::mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A client socket connected to the Unix socket at `path`, made with `flags`
// besides SOCK_STREAM and SOCK_CLOEXEC (SOCK_NONBLOCK, say); -1 when
// nothing answers there.
inline int connectUnix(const std::string& path, int flags = 0) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A desktop served on a socket until stopped.
struct Serving {
  std::unique_ptr<sim::SocketFile> socket;
  std::unique_ptr<sim::Server> server;

  Serving(Platform& desktop, const std::string& path, sim::ControlFn control = nullptr,
          std::chrono::milliseconds idleLimit = sim::Server::defaultIdleLimit,
          std::size_t bytesInFlight = sim::Server::defaultBytesInFlight) {
    std::string why;
    socket = sim::SocketFile::listen(path, why);
    if (!socket) {
      ADD_FAILURE() << why;
      return;
    }
    server = std::make_unique<sim::Server>(socket->takeFd(), desktop, std::move(control), idleLimit,
                                           bytesInFlight);
  }
  void stop() {
    if (server) server->stop();
    server.reset();
    socket.reset();
  }
  ~Serving() { stop(); }
};

}  // namespace dunlin::testing
