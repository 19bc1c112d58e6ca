// What the simulated workbench does when it is typed at, pressed or
// written to, and what happens by itself as time passes. Every request is
// recorded in the event log with its result.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "world.h"

namespace dunlin::sim {

// A key event posted to a process. Only the workbench's reception window
// reacts: Return sends, Command+L focuses the list, Up and Down move the
// selection.
void keyEvent(World& w, std::int32_t pid, std::uint16_t code, bool down,
              std::optional<std::uint64_t> flags);

// An action performed on an element (a copy: the tree may be made again).
std::int32_t pressElement(World& w, const Node& n, std::string_view action);

// An attribute written to an element.
std::int32_t writeAttribute(World& w, const Node& n, std::string_view name, const AxValue& value);

// Plans the entries of the scene's timeline not planned yet, each at its
// time since loading (at once when that has passed).
void planTimeline(World& w);

// Does what a timeline entry says, now.
void fireTimed(World& w, const TimedEvent& e);

}  // namespace dunlin::sim
