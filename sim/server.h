// The simulator's socket server: serves one desktop to the processes of its
// user, one thread per connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <thread>

#include "backends/wire_frame.h"
#include "base/mutex.h"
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
  // maxConnections for ever (its next request then goes on a new one). So
  // is one that does not take its reply within `idleLimit`.
  // The requests being received on all connections together hold at most
  // `bytesInFlight`; a request that would pass it is answered with a fault
  // and its connection closed.
  Server(int listenFd, Platform& platform, ControlFn control,
         std::chrono::milliseconds idleLimit = defaultIdleLimit,
         std::size_t bytesInFlight = defaultBytesInFlight);
  ~Server();  // stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Closes the listening socket and every connection, and waits for their
  // threads. Idempotent.
  void stop();

  // Connections served at this moment.
  std::size_t connections() DUNLIN_EXCLUDES(mutex_);
  // Bytes of requests held at this moment.
  std::size_t bytesInFlight() const { return budget_.held(); }

  static constexpr std::size_t maxConnections = 64;
  static constexpr std::chrono::milliseconds defaultIdleLimit{60'000};
  // Four requests of the largest size at once.
  static constexpr std::size_t defaultBytesInFlight = 4 * wire::maxMessageBytes;

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void acceptLoop() DUNLIN_EXCLUDES(mutex_);
  void serve(Connection& c);
  void reapFinished() DUNLIN_EXCLUDES(mutex_);

  Served served_;
  int listenFd_;
  std::chrono::milliseconds idleLimit_;
  wire::ByteBudget budget_;
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::thread acceptThread_;
  Mutex mutex_;
  std::list<std::unique_ptr<Connection>> connections_ DUNLIN_GUARDED_BY(mutex_);
  bool stopped_ DUNLIN_GUARDED_BY(mutex_) = false;
};

}  // namespace dunlin::sim
