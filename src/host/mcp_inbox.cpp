#include "host/mcp_inbox.h"

#include <algorithm>

namespace dunlin {

std::size_t heldBytes(const nlohmann::json& root) {
  // Each value's node, plus what its string, list or object allocates
  // (with the allocator's own share of each block).
  constexpr std::size_t node = sizeof(nlohmann::json), block = 16;
  std::size_t bytes = 0;
  std::vector<const nlohmann::json*> stack{&root};
  while (!stack.empty()) {
    const nlohmann::json* v = stack.back();
    stack.pop_back();
    bytes += node;
    if (v->is_string()) {
      bytes += sizeof(std::string) + v->get_ref<const std::string&>().capacity() + block;
    } else if (v->is_array()) {
      bytes += 3 * sizeof(void*) + block;
      for (const auto& child : *v) stack.push_back(&child);
    } else if (v->is_object()) {
      bytes += 6 * sizeof(void*) + block;
      for (const auto& [key, child] : v->items()) {
        bytes += 4 * sizeof(void*) + sizeof(std::string) + key.capacity() + 2 * block;
        stack.push_back(&child);
      }
    }
  }
  return bytes;
}

namespace {

constexpr std::size_t refusalRoom = std::size_t{1} << 20;

std::size_t bytesOf(const Incoming& in) {
  std::size_t bytes = sizeof(Incoming) + in.text.size() + heldBytes(in.message);
  for (const Incoming& member : in.batch) bytes += bytesOf(member);
  return bytes;
}

bool isCancellable(const Incoming& in, const nlohmann::json& id) {
  return in.kind == Incoming::Kind::message && isRequest(in.message) && in.message.at("id") == id &&
         in.message.value("method", "") != "initialize";
}

}  // namespace

void Inbox::push(Incoming in) {
  std::unique_lock lock(mutex_);
  if (in.kind == Incoming::Kind::message) {
    if (std::optional<nlohmann::json> id = cancelledId(in.message)) {
      for (std::deque<Waiting>* lane : {&tools_, &other_}) {
        auto target = std::find_if(lane->begin(), lane->end(),
                                   [&](const Waiting& w) { return isCancellable(w.in, *id); });
        if (target != lane->end()) {
          held_ -= target->bytes;
          lane->erase(target);
          return;
        }
      }
      for (auto& [started, flag] : started_)
        if (started == *id)
          if (std::shared_ptr<std::atomic<bool>> f = flag.lock()) f->store(true);
      return;
    }
  }
  std::size_t bytes = bytesOf(in);
  if (held_ + bytes > bound_) {
    if (in.kind == Incoming::Kind::message && !in.message.contains("id"))
      return;  // a notification: nobody to tell
    in = refusal(in, busy,
                 "too much is waiting: " + std::to_string(held_) +
                     " bytes of messages wait to be answered; send it again later");
    bytes = bytesOf(in);
    // Refusals have room of their own; when even that is full, nobody reads
    // the answers, and reading waits for them.
    changed_.wait(lock, [&] { return held_ + bytes <= bound_ + refusalRoom; });
  }
  held_ += bytes;
  (isToolWork(in) ? tools_ : other_).push_back({std::move(in), bytes});
  changed_.notify_all();
}

std::optional<Incoming> Inbox::pop(Lane lane) {
  std::unique_lock lock(mutex_);
  std::deque<Waiting>& from = lane == Lane::tools ? tools_ : other_;
  changed_.wait(lock, [&] { return !from.empty() || closed_; });
  if (from.empty()) return std::nullopt;
  Waiting w = std::move(from.front());
  from.pop_front();
  held_ -= w.bytes;
  if (lane == Lane::tools) {
    std::erase_if(started_, [](const auto& s) { return s.second.expired(); });
    auto remember = [&](const Incoming& call) {
      if (call.cancelled) started_.emplace_back(call.message.at("id"), call.cancelled);
    };
    remember(w.in);
    for (const Incoming& member : w.in.batch) remember(member);
  }
  return std::move(w.in);
}

void Inbox::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace dunlin
