/*
 * Runs the simulated world on a clock of its own, counted in microseconds. Planned actions wait in
 * the Agenda, a heap ordered by due time, and World::settle moves the clock forward while it fires
 * them. Loading or patching replaces the scene, and the tree is built from the scene when it is
 * next asked for. Events and deliveries go into logs bounded by count and by size.
 */
#include "world.h"

#include <algorithm>
#include <cmath>

#include "behaviour.h"
#include "desktop.h"
#include "focus.h"
#include "message_view.h"

namespace dunlin::sim {
namespace {

// The standard heap functions keep the greatest item in front, so the comparison is reversed to
// bring the earliest there. Equal times fall back on `seq`, which fires them in the order they
// were planned.
struct Later {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
};

}  // namespace

// Rounds instead of cutting off, so a product that lands just under a whole number does not lose a
// microsecond.
std::int64_t toMicros(double seconds) { return std::llround(seconds * 1e6); }

void Agenda::plan(std::int64_t dueMicros, Fire fire) {
  items_.push_back({dueMicros, seq_++, std::move(fire)});
  std::push_heap(items_.begin(), items_.end(), Later{});
}

std::optional<std::int64_t> Agenda::next() const {
  if (items_.empty()) return std::nullopt;
  return items_.front().due;
}

// The agenda must not be empty. pop_heap moves the earliest item to the back, where it can be
// taken out.
Agenda::Fire Agenda::pop() {
  std::pop_heap(items_.begin(), items_.end(), Later{});
  Fire f = std::move(items_.back().fire);
  items_.pop_back();
  return f;
}

const Tree& World::tree() {
  if (!tree_) tree_ = buildTree(scene, vanished, tokens);
  return *tree_;
}

void World::after(double seconds, Agenda::Fire fire) {
  agenda.plan(nowMicros + toMicros(seconds), std::move(fire));
}

// An estimate from above, found by recursion. For {"a": "bc"} it gives 9 for the object, 9 + 1 for
// the key and 9 + 2 for the string: 30.
std::size_t packedBytes(const nlohmann::json& value) {
  // A MessagePack head takes at most 9 bytes; a string its bytes beside.
  std::size_t n = 9;
  if (value.is_string()) n += value.get_ref<const std::string&>().size();
  if (value.is_array())
    for (const nlohmann::json& x : value) n += packedBytes(x);
  if (value.is_object())
    for (auto it = value.begin(); it != value.end(); ++it)
      n += 9 + it.key().size() + packedBytes(it.value());
  return n;
}

namespace {

// Appends to a log bounded by count and bytes: past either bound, its older
// half goes (counted in `dropped`).
void appendBounded(std::vector<nlohmann::json>& log, std::size_t& bytes, std::size_t& dropped,
                   nlohmann::json entry) {
  const std::size_t size = packedBytes(entry);
  // An entry larger than the byte bound empties the log and is still appended, since the loop ends
  // once nothing is left to drop. A log of 5 loses 2 entries in one round, a log of 1 loses its
  // only one.
  while (!log.empty() && (log.size() >= kMaxEvents || bytes + size > kMaxEventBytes)) {
    const std::size_t half = std::max<std::size_t>(log.size() / 2, 1);
    for (std::size_t i = 0; i < half; ++i) bytes -= std::min(bytes, packedBytes(log[i]));
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(half));
    dropped += half;
  }
  bytes += size;
  log.push_back(std::move(entry));
}

}  // namespace

void World::log(nlohmann::json event) {
  // The time is set before the size is measured, so it counts towards the bound.
  event["t"] = static_cast<double>(nowMicros) / 1e6;
  appendBounded(events, eventBytes, droppedEvents, std::move(event));
}

void World::forgetEvents() {
  events.clear();
  droppedEvents = 0;
  eventBytes = 0;
  deliveries.clear();
  droppedDeliveries = 0;
  deliveryBytes = 0;
  deliveryCount.clear();
}

void World::delivered(std::uint32_t window, const Conversation& c, const std::string& text) {
  // Counted apart from the log, so the count for a conversation stays right when older deliveries
  // are dropped.
  ++deliveryCount[c.id];
  appendBounded(deliveries, deliveryBytes, droppedDeliveries,
                {{"window", window},
                 {"conv", c.id},
                 {"nick", c.nick},
                 {"text", text},
                 {"t", static_cast<double>(nowMicros) / 1e6}});
}

void World::settle(std::int64_t untilMicros) {
  while (auto due = agenda.next()) {
    if (*due > untilMicros) break;
    nowMicros = std::max(nowMicros, *due);
    // Taken off the agenda before it runs, because the action may plan others; those due by
    // `untilMicros` still fire in this call.
    Agenda::Fire fire = agenda.pop();
    fire(*this);
    followHistory(*this);
    changed();
  }
  nowMicros = std::max(nowMicros, untilMicros);
}

void World::load(Scene next) {
  scene = std::move(next);
  // Actions planned for the old scene must not fire on the new one. The clock and the event logs
  // carry on.
  agenda.clear();
  tokens.reset();
  vanished.clear();
  reads.clear();
  truth.clear();
  busyUntil.clear();
  timelinePlanned = 0;
  historyLoads.clear();
  idleSetAt = nowMicros;
  changed();
}

namespace {

// Why writing at `pointer` into `doc` would grow a list past its end (the
// writer fills the gap with nulls: one small request, gigabytes of them), or
// "" when it would not. An index may name an element or the end itself, as
// "-" does.
std::string growsPastEnd(const nlohmann::json& doc, const std::string& pointer) {
  const nlohmann::json* at = &doc;
  std::size_t from = 0;
  while (from < pointer.size() && pointer[from] == '/') {
    std::size_t to = pointer.find('/', from + 1);
    if (to == std::string::npos) to = pointer.size();
    const std::string token = pointer.substr(from + 1, to - from - 1);
    from = to;
    const bool index = !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
    const std::size_t size = at && at->is_array() ? at->size() : 0;
    if (index && (!at || at->is_array() || at->is_null())) {
      // Nineteen digits fit in 64 bits, so the length test keeps stoull from overflowing.
      if (token.size() > 19 || std::stoull(token) > size)
        return pointer.substr(0, to) + ": the index is beyond the end of the list (" +
               std::to_string(size) + " elements)";
      // An index equal to the size names an element yet to be made, so what follows counts as
      // empty: in a list of 3, "/3/0" passes and "/3/1" is refused.
      at = std::stoull(token) < size ? &(*at)[std::stoull(token)] : nullptr;
    } else if (at && at->is_object() && !token.empty()) {
      std::string key;
      // Undoes the JSON Pointer escapes: "a~1b" names the key "a/b", and "~0" stands for "~".
      for (std::size_t i = 0; i < token.size(); ++i)
        key += token[i] == '~' && i + 1 < token.size() ? (token[++i] == '1' ? '/' : '~') : token[i];
      auto it = at->find(key);
      at = it == at->end() ? nullptr : &*it;
    } else {
      at = nullptr;
    }
  }
  return "";
}

}  // namespace

std::string World::patch(const std::string& pointer, const nlohmann::json& value) {
  // The edit is made on a JSON copy, and the scene is replaced only once that copy has parsed.
  nlohmann::json doc = sceneToJson(scene);
  if (std::string why = growsPastEnd(doc, pointer); !why.empty()) return why;
  try {
    doc[nlohmann::json::json_pointer(pointer)] = value;
  } catch (const nlohmann::json::exception& e) {
    return pointer + ": " + e.what();
  }
  try {
    Scene next = parseScene(doc);
    // This and focusAppeared compare the old scene with the new one, so both must run before the
    // move.
    if (next.idleSeconds != scene.idleSeconds) idleSetAt = nowMicros;
    focusAppeared(scene, next);
    scene = std::move(next);
  } catch (const SceneError& e) {
    return e.what();
  }
  followHistory(*this);
  changed();
  planTimeline(*this);  // what was added to its end
  return "";
}

}  // namespace dunlin::sim
