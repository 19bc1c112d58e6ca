// The agent interface's read-ahead: lines are read while a command runs, so
// that a ping is answered and a cancellation reaches its call meanwhile. Tool
// work waits in a lane of its own, to run one call at a time in order;
// everything else is answered as it comes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/mcp_session.h"

namespace dunlin {

// Memory that waiting messages may hold, parsed. A message beyond it is not
// kept: its request is answered at once with the error `busy`.
inline constexpr std::size_t mcpInboxBytes = std::size_t{16} << 20;

// About the memory a parsed value holds.
std::size_t heldBytes(const nlohmann::json& value);

class Inbox {
 public:
  enum class Lane { tools, other };

  explicit Inbox(std::size_t byteBound = mcpInboxBytes) : bound_(byteBound) {}

  // Queues one input in its lane; never waits. A cancellation is not
  // queued: it removes the waiting call it names (an initialize is never
  // removed), or marks the running call cancelled; for one already answered
  // it does nothing. An input that would take the waiting ones past the
  // bound is replaced by its refusal.
  void push(Incoming in);
  // The next input of the lane in arrival order; nullopt once closed and
  // that lane is empty.
  std::optional<Incoming> pop(Lane lane);
  // No more input will come.
  void close();

 private:
  struct Waiting {
    Incoming in;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting> tools_, other_;
  // Calls taken from the tools lane, so that a cancellation can reach them.
  std::vector<std::pair<nlohmann::json, std::weak_ptr<std::atomic<bool>>>> started_;
  std::size_t bound_;
  std::size_t held_ = 0;
  bool closed_ = false;
};

}  // namespace dunlin
