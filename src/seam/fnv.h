// FNV-1a, the 64-bit fingerprint of bytes that the system and the simulator
// take wherever two readings are compared for change (never for security).
#pragma once

#include <cstdint>
#include <string_view>

namespace dunlin {

struct Fnv1a {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::uint8_t byte) { h = (h ^ byte) * 1099511628211ull; }
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) add(static_cast<std::uint8_t>(c));
  }
};

}  // namespace dunlin
