// Tree reads the server holds between runs (backends/wire_subtree.h): the
// cursor of each named read, so that a read which pauses after every entry
// of a long list is not sent again, with everything it met, on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>

#include "seam/subtree.h"

namespace dunlin::sim {

// At most `capacity` reads, the least recently used given up first (its
// client then sends the whole cursor again). Not thread-safe: the server
// uses it under its command lock.
class KeptReads {
 public:
  static constexpr std::size_t capacity = 32;

  // The cursor of `read`, taken out of the store, when it stands where the
  // client's does (`taken` elements given); nullopt otherwise.
  std::optional<SubtreeCursor> take(std::uint64_t read, std::uint64_t taken);
  // Holds `cursor` as `read` after `taken` elements, in place of any earlier.
  void keep(std::uint64_t read, std::uint64_t taken, SubtreeCursor cursor);
  // Gives up `read`, if held.
  void drop(std::uint64_t read);

  std::size_t size() const { return reads_.size(); }

 private:
  struct Kept {
    std::uint64_t read;
    std::uint64_t taken;
    SubtreeCursor cursor;
  };
  std::list<Kept> reads_;  // most recently used first
};

}  // namespace dunlin::sim
