#include "sim/server_reads.h"

#include <algorithm>

namespace dunlin::sim {

std::optional<SubtreeCursor> KeptReads::take(std::uint64_t read, std::uint64_t taken) {
  auto it =
      std::find_if(reads_.begin(), reads_.end(), [&](const Kept& k) { return k.read == read; });
  if (it == reads_.end()) return std::nullopt;
  std::optional<SubtreeCursor> out;
  if (it->taken == taken) out = std::move(it->cursor);
  reads_.erase(it);  // a read at another count is out of step for good
  return out;
}

void KeptReads::keep(std::uint64_t read, std::uint64_t taken, SubtreeCursor cursor) {
  drop(read);
  reads_.push_front({read, taken, std::move(cursor)});
  if (reads_.size() > capacity) reads_.pop_back();
}

void KeptReads::drop(std::uint64_t read) {
  std::erase_if(reads_, [&](const Kept& k) { return k.read == read; });
}

}  // namespace dunlin::sim
