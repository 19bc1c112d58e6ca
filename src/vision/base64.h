// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dunlin {

std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace dunlin
