// The agent interface's read-ahead: lines are read while a command runs, so
// that a cancellation can reach a request that has not started yet.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "host/mcp_session.h"

namespace dunlin {

class Inbox {
 public:
  explicit Inbox(std::size_t capacity) : capacity_(capacity) {}

  // Queues one input, waiting while `capacity` inputs wait already. A
  // cancellation is not queued: it removes the waiting request it names (an
  // initialize excepted); for a request already started or answered it does
  // nothing.
  void push(Incoming in);
  // The next input in arrival order; nullopt once closed and empty.
  std::optional<Incoming> pop();
  // No more input will come.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Incoming> waiting_;
  std::size_t capacity_;
  bool closed_ = false;
};

}  // namespace dunlin
