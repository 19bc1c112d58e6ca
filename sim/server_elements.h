// The simulator side of element handles: which token on the socket stands for
// which element of the served desktop.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "backends/wire_codec.h"

namespace dunlin::sim {

// Tokens are a count offset by a random 64-bit key of this server's run, so
// a handle from an earlier simulator names an element of this one only by
// chance: with n live handles, about n in 2^64 (a million handles: one in
// 10^13). The table keeps each element's handle (and so the element) alive
// while the server runs, up to a bound; past it the table starts afresh and
// older handles act as vanished elements. Thread-safe.
class ElementTable final : public wire::ElementCodec {
 public:
  explicit ElementTable(std::uint64_t runKey);

  std::uint64_t toWire(const Element& el) override;
  // The element of a token; no element for 0, a foreign tag or an unknown token.
  Element fromWire(std::uint64_t token) override;

  static constexpr std::size_t maxEntries = std::size_t{1} << 20;

 private:
  std::mutex mutex_;
  std::uint64_t key_;
  std::uint64_t next_ = 0;
  std::unordered_map<std::uint64_t, std::uint64_t> wireOf_;  // backend token -> wire token
  std::unordered_map<std::uint64_t, Element> elementOf_;     // wire token -> element
};

// A key for one server run: 64 random bits.
std::uint64_t freshRunKey();

}  // namespace dunlin::sim
