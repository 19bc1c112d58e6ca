// The simulator side of element handles: which token on the socket stands for
// which element of the served desktop.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "backends/wire_codec.h"

namespace dunlin::sim {

// Tokens carry a tag of this server's run in their top 16 bits, so a handle
// from an earlier simulator never names an element of this one. The table
// keeps each element's handle (and so the element) alive while the server
// runs, up to a bound; past it the table starts afresh and older handles act
// as vanished elements. Thread-safe.
class ElementTable final : public wire::ElementCodec {
 public:
  explicit ElementTable(std::uint16_t runTag);

  std::uint64_t toWire(const Element& el) override;
  // The element of a token; no element for 0, a foreign tag or an unknown token.
  Element fromWire(std::uint64_t token) override;

  std::size_t size();

  static constexpr std::size_t maxEntries = std::size_t{1} << 20;

 private:
  std::mutex mutex_;
  std::uint64_t tag_;
  std::uint64_t next_ = 1;
  std::unordered_map<std::uint64_t, std::uint64_t> wireOf_;  // backend token -> wire token
  std::unordered_map<std::uint64_t, Element> elementOf_;     // wire token -> element
};

// A tag for one server run: random, never 0.
std::uint16_t freshRunTag();

}  // namespace dunlin::sim
