// The simulator's socket server: serves one desktop to the processes of its
// user, one thread per connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "seam/platform.h"
#include "sim/server_dispatch.h"

namespace dunlin::sim {

class Server {
 public:
  // Serves on a listening Unix stream socket, which it owns from then on.
  // `platform` must outlive the server. Connections from processes of other
  // users (root aside) are closed unanswered.
  // A connection that sends no request for `idleLimit` is closed: a client
  // that holds one and does nothing would otherwise keep a place of
  // maxConnections for ever (its next request then goes on a new one).
  Server(int listenFd, Platform& platform, ControlFn control,
         std::chrono::milliseconds idleLimit = defaultIdleLimit);
  ~Server();  // stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Closes the listening socket and every connection, and waits for their
  // threads. Idempotent.
  void stop();

  // Connections served at this moment.
  std::size_t connections();

  static constexpr std::size_t maxConnections = 64;
  static constexpr std::chrono::milliseconds defaultIdleLimit{60'000};

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void acceptLoop();
  void serve(Connection& c);
  void reapFinished();

  Served served_;
  int listenFd_;
  std::chrono::milliseconds idleLimit_;
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::thread acceptThread_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
  bool stopped_ = false;
};

}  // namespace dunlin::sim
