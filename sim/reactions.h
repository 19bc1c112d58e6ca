// What the scene's reactions do once the workbench has handled an event:
// each matching reaction plans its action (a timeline entry) after its delay.
#pragma once

#include "event_queue.h"

namespace dunlin::sim {

void react(World& w, const Incoming& e);

}  // namespace dunlin::sim
