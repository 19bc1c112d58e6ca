// How an event reaches the workbench: it may be dropped (by a fault, by a
// background app that ignores keys, by a modal dialog), handled at once, or
// queued behind the app's lag and handled in order. Reads meanwhile see only
// what was handled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "world.h"

namespace dunlin::sim {

struct Incoming {
  Trigger::On on = Trigger::On::key;
  std::int32_t pid = 0;
  std::uint16_t code = 0;
  bool down = false;
  bool command = false;
  bool isReturn = false;     // Return down, or a press of the send button
  std::uint32_t window = 0;  // write, press: the element's window
  std::uint64_t token = 0;   // write, press: the element
  std::string path, name, title;
};

bool matches(const Trigger& t, const Incoming& e);

// Handles the event now or after the lag, logs `entry` when it is handled
// (with its "result" when the handler gives one, "dropped" and the reason
// when it is not handled, "received" when it waited) and lets the scene's
// reactions follow. The result is the handler's, or success when the event
// was queued or dropped.
using Handler = std::function<std::optional<std::int32_t>(World&)>;
std::int32_t receive(World& w, const Incoming& e, nlohmann::json entry, Handler handle);

}  // namespace dunlin::sim
