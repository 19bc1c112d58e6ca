// Connections of the remote backend to a simulator socket.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/wire_frame.h"
#include "base/mutex.h"

namespace dunlin::remote {

using wire::Clock;
using wire::Deadline;
using wire::IoStatus;

// One connection, used by one thread at a time: a request goes out, its reply
// comes back before the next request.
class Link {
 public:
  // Connects and greets the simulator (same protocol, a process of this user
  // or root); nullptr with the reason in `why` otherwise. `refused`, when
  // given, tells a simulator that answered but turned the connection down
  // (it serves as many as it can already).
  static std::unique_ptr<Link> open(const std::string& path, Deadline deadline, std::string& why,
                                    bool* refused = nullptr);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Sends a request and reads the reply message. `reply` is set only on ok;
  // a reply that does not decode is `broken`. `unsent` tells a failure before
  // any byte of the request left, so that the simulator cannot have acted on it.
  IoStatus call(const nlohmann::json& request, nlohmann::json& reply, Deadline deadline,
                bool* unsent = nullptr);
  // The bytes frame that follows some replies.
  IoStatus readBytes(std::vector<std::uint8_t>& out, Deadline deadline);

 private:
  explicit Link(int fd) : fd_(fd), reader_(fd) {}
  void armTimeouts(Deadline deadline);

  int fd_;
  std::chrono::milliseconds armed_{0};  // the socket's time-outs as last set
  wire::FrameReader reader_;
  std::vector<std::uint8_t> out_, in_;
};

struct Timeouts {
  std::chrono::milliseconds connect{1000};  // connecting and the greeting
  // Command-side methods: longer than the platform's own messaging time-out
  // (6 s), so that a slow element is answered "cannot complete" as the
  // platform answers it, not taken for a simulator that stopped answering.
  std::chrono::milliseconds call{7000};
  std::chrono::milliseconds capture{30000};
  std::chrono::milliseconds quiet{1000};  // fail fast this long after a time-out
};

// Idle links to one socket path, shared by the threads of one backend. A time-out
// makes the simulator suspect: idle links are dropped, calls fail at once for
// `quiet`, then one fresh connection must greet in time before calls go on.
class LinkPool {
 public:
  LinkPool(std::string path, Timeouts timeouts) : path_(std::move(path)), timeouts_(timeouts) {}

  // A link for one call, or nullptr when the simulator does not answer.
  // `fresh` tells a link just connected (not one that sat idle).
  std::unique_ptr<Link> acquire(bool* fresh = nullptr);
  // Back to the pool after a complete exchange.
  void release(std::unique_ptr<Link> link);
  // The exchange failed and its link is gone; every idle link goes with it
  // (they lead to the same simulator). `suspect`: it failed by time-out.
  void failed(bool suspect);

  const std::string& path() const { return path_; }
  const Timeouts& timeouts() const { return timeouts_; }

  static constexpr std::size_t maxIdle = 8;

 private:
  std::unique_ptr<Link> connect();

  const std::string path_;
  const Timeouts timeouts_;
  Mutex mutex_;
  std::vector<std::unique_ptr<Link>> idle_ DUNLIN_GUARDED_BY(mutex_);
  bool suspect_ DUNLIN_GUARDED_BY(mutex_) = false;
  Clock::time_point quietUntil_ DUNLIN_GUARDED_BY(mutex_){};
};

}  // namespace dunlin::remote
