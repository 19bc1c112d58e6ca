#include "reactions.h"

#include "behaviour.h"

namespace dunlin::sim {

void react(World& w, const Incoming& e) {
  std::vector<TimedEvent> due;  // planned after the loop: an action may change the scene
  for (Reaction& r : w.scene.reactions) {
    if (r.times == 0 || !matches(r.when, e)) continue;
    if (r.times > 0) --r.times;
    due.push_back(r.action);
  }
  for (const TimedEvent& a : due) w.after(a.at, [a](World& w) { fireTimed(w, a); });
}

}  // namespace dunlin::sim
