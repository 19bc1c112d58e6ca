// The scene's rules about the events the workbench receives (reactions,
// dropped events) and its sheets' button effects, in document form.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_read.h"
#include "scene.h"

namespace dunlin::sim {

std::vector<Reaction> readReactions(const At& list);
std::vector<Drop> readDrops(const At& list);
std::map<std::string, SheetEffect> readSheetEffects(const At& object);

nlohmann::json reactionsToJson(const std::vector<Reaction>& reactions);
nlohmann::json dropsToJson(const std::vector<Drop>& drops);
nlohmann::json sheetEffectsToJson(const std::map<std::string, SheetEffect>& effects);

// A timeline entry ("at" and one of its kinds), and back.
TimedEvent readTimed(const At& a);
nlohmann::json timedToJson(const TimedEvent& e);

}  // namespace dunlin::sim
