// Slow accessibility: what each accessibility call of the simulated desktop
// costs in time and whether the platform gives up on it, as a busy workbench
// answers: a latency on every call, a chance of "cannot complete" on any
// read, and elements or attributes that answer slowly, or so slowly that the
// platform's messaging time-out ends the call. docs/scene.md, "Slow
// accessibility".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dunlin::sim {

struct At;

struct SlowElement {
  std::string path;       // an element path; ending in "/*": every element below it
  std::string attribute;  // "" for every call on the element
  double ms = 0;          // added to the call
};

struct SlowAx {
  double latencyMs = 0;       // every accessibility call
  double cannotComplete = 0;  // chance, 0 to 1, that a read fails with -25204
  std::uint64_t seed = 1;     // of the chances, so that a scene always fails alike
  double timeoutMs = 6000;    // the platform's messaging time-out
  std::vector<SlowElement> slow;

  bool any() const { return latencyMs > 0 || cannotComplete > 0 || !slow.empty(); }
};

SlowAx readSlowAx(const At& a);
nlohmann::json slowAxToJson(const SlowAx& s);

// What one call on the element with `key` costs. `attribute` is the
// attribute read or written, or "" for an action list or a press.
struct CallCost {
  double ms = 0;
  bool timedOut = false;  // the call ends at the time-out with -25204
};
CallCost costOf(const SlowAx& s, std::string_view key, std::string_view attribute);

// Draws the chance of one read: true when it fails. `state` is the generator's.
bool failsThisRead(const SlowAx& s, std::uint64_t& state);

}  // namespace dunlin::sim
