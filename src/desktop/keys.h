// Keys posted to the workbench process, waits, and focusing its window.
#pragma once

#include <cstdint>
#include <optional>

#include "seam/platform.h"

namespace dunlin {

inline constexpr std::uint16_t keyReturn = 36;
inline constexpr std::uint16_t keyL = 37;
inline constexpr std::uint16_t keyDown = 125;
inline constexpr std::uint16_t keyUp = 126;

// Key-down and key-up 60 ms apart, both with exactly `flags` as modifiers.
void postKey(Platform& p, std::int32_t pid, std::uint16_t code, std::uint64_t flags);
// Return, with the events' modifiers left as created.
void returnKey(Platform& p, std::int32_t pid);

// The longest single wait: its microseconds must fit 32 bits.
inline constexpr std::int64_t maxSleepMs = 4294967;

// Blocks for `ms` milliseconds: negative counts as 0, and more than
// maxSleepMs is clamped to it, so no request can wrap around or wait longer
// than about 71 minutes.
void sleepMs(Platform& p, std::int64_t ms);

// Makes the window the application's main and focused window; does not bring
// the application to the front.
void focusReception(Platform& p, const Element& win);

}  // namespace dunlin
