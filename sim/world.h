// Everything the simulated desktop holds while it runs: the scene, the clock,
// the reactions that are due later, the event log, and the tree generated
// from the scene. One lock (in Desktop) guards all of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ax_tree.h"
#include "drawing.h"
#include "scene.h"

namespace dunlin::sim {

struct World;

// Reactions in the order they fall due; equal times keep the order in which
// they were planned.
class Agenda {
 public:
  using Fire = std::function<void(World&)>;
  void plan(std::int64_t dueMicros, Fire fire);
  std::optional<std::int64_t> next() const;  // when the first one falls due
  Fire pop();                                // the first one
  void clear() { items_.clear(); }
  std::size_t size() const { return items_.size(); }

 private:
  struct Item {
    std::int64_t due;
    std::uint64_t seq;
    Fire fire;
  };
  std::vector<Item> items_;  // a heap, earliest on top
  std::uint64_t seq_ = 0;
};

struct World {
  Scene scene;
  std::int64_t nowMicros = 0;
  std::int64_t idleSetAt = 0;  // when scene.idleSeconds was last true
  Agenda agenda;
  std::vector<nlohmann::json> events;
  std::size_t droppedEvents = 0;  // the oldest, once the log grew too long
  std::size_t eventBytes = 0;     // of events, about as packed for a reply
  TokenTable tokens;
  std::set<std::string> vanished;    // element keys gone for good
  std::map<std::string, int> reads;  // reads of elements that vanish after some
  std::map<std::uint32_t, std::vector<TruthLine>> truth;  // last render per window
  std::vector<nlohmann::json> deliveries;                 // messages the server confirmed, in order
  std::size_t droppedDeliveries = 0;                      // the oldest, as for events
  std::size_t deliveryBytes = 0;                          // of deliveries, as for events
  std::map<std::string, std::int64_t> deliveryCount;      // per conversation id, dropped ones too
  std::map<std::int32_t, std::int64_t> busyUntil;         // per process: its last queued event
  std::size_t timelinePlanned = 0;                        // entries of the timeline planned so far
  // Pages of older messages on their way: (window id, conversation id).
  std::set<std::pair<std::uint32_t, std::string>> historyLoads;

  // The tree of the scene as it is now (made again after a change).
  const Tree& tree();
  // Every path that changes the scene, what the tree holds or what a window
  // shows says so here: what is made from the scene (the tree, a window's
  // drawing) is kept only while the revision stays.
  void changed() {
    tree_.reset();
    ++revision_;
  }
  std::uint64_t revision() const { return revision_; }

  // Plans a reaction `seconds` from now.
  void after(double seconds, Agenda::Fire fire);
  // Appends an event stamped with the time; a log that grows beyond
  // kMaxEvents events or kMaxEventBytes drops its older half, so that it
  // always fits one reply of the socket.
  void log(nlohmann::json event);
  // Empties the event log and the deliveries, counts included.
  void forgetEvents();
  // Runs every reaction due by `untilMicros` in order; the clock ends there.
  void settle(std::int64_t untilMicros);

  // Records a message the server confirmed (the "deliveries" control request).
  void delivered(std::uint32_t window, const Conversation& c, const std::string& text);

  // Replaces the scene, forgetting every element, reaction and count; the
  // event log and the clock stay.
  void load(Scene next);
  // Changes one value of the live state by JSON pointer; "" on success, else
  // what was wrong (the state then stays as it was).
  std::string patch(const std::string& pointer, const nlohmann::json& value);

 private:
  std::optional<Tree> tree_;
  std::uint64_t revision_ = 0;
};

inline constexpr std::size_t kMaxEvents = 100000;
// Bytes the event log, and the deliveries, hold at most (as the socket packs
// them): together well within its limit for one reply.
inline constexpr std::size_t kMaxEventBytes = std::size_t{24} << 20;

// About how many bytes a value takes packed (never fewer).
std::size_t packedBytes(const nlohmann::json& value);

std::int64_t toMicros(double seconds);

}  // namespace dunlin::sim
