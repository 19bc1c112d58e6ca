#include "host/mcp_inbox.h"

#include <algorithm>

namespace dunlin {

void Inbox::push(Incoming in) {
  std::unique_lock lock(mutex_);
  if (in.kind == Incoming::Kind::message) {
    if (std::optional<nlohmann::json> id = cancelledId(in.message)) {
      auto target = std::find_if(waiting_.begin(), waiting_.end(), [&](const Incoming& w) {
        return w.kind == Incoming::Kind::message && isRequest(w.message) &&
               w.message.at("id") == *id && w.message.value("method", "") != "initialize";
      });
      if (target != waiting_.end()) waiting_.erase(target);
      return;
    }
  }
  changed_.wait(lock, [&] { return waiting_.size() < capacity_; });
  waiting_.push_back(std::move(in));
  changed_.notify_all();
}

std::optional<Incoming> Inbox::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !waiting_.empty() || closed_; });
  if (waiting_.empty()) return std::nullopt;
  Incoming in = std::move(waiting_.front());
  waiting_.pop_front();
  changed_.notify_all();
  return in;
}

void Inbox::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace dunlin
