// Awkward workbenches for one-shot "send" processes against a dunlin-sim on
// its virtual clock: the scene, and what must come of it (the outcome, and the
// deliveries per conversation id a minute after the command). The process
// test and the benchmark (bench/send_trust.cpp) run the same cases.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dunlin::sendclock {

using nlohmann::json;

// A workbench with one reception window on 甲 (conversation c0), its window
// and the scene's root patched.
inline json workbench(const json& window, const json& root = json::object()) {
  json w = {{"kind", "reception"},
            {"accounts", {"店:客服"}},
            {"main", true},
            {"focused", true},
            {"conversations",
             {{{"nick", "甲"}, {"messages", {{{"from", "buyer"}, {"text", "在吗？"}}}}},
              {{"nick", "乙"}}}}};
  w.merge_patch(window);
  json scene = {{"apps", {{{"pid", 4242}, {"active", true}, {"windows", {w}}}}}};
  scene.merge_patch(root);
  return scene;
}

// How long the workbench goes on after the command before its deliveries
// are counted.
inline constexpr double afterwardsSeconds = 60;

struct Case {
  std::string name;
  json scene;
  json params;
  json outcome;
  json count;  // deliveries per conversation id
};

inline std::vector<Case> cases() {
  const json hi = {{"nick", "甲"}, {"text", "马上发货"}};
  const json once = {{"c0", 1}};
  const json arrives = {
      {"timeline", {{{"at", 2.5}, {"arrive", "甲"}, {"message", {{"text", "发了吗？"}}}}}}};
  return {
      {"an ordinary send",
       workbench(json::object()),
       hi,
       {{"ok", true}, {"step", "sent"}, {"tries", 1}, {"delivery", "confirmed"}},
       once},
      {"a lagging workbench and a lost Return",
       [] {
         json s = workbench({{"knobs", {{"loseReturns", 1}}}});
         s["apps"][0]["lag"] = 0.5;
         return s;
       }(),
       hi,
       {{"ok", true}, {"step", "sent"}, {"tries", 2}, {"delivery", "confirmed"}},
       once},
      {"the box kept 9 s until the server confirms",
       workbench({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"confirm", 9.0}}}}),
       hi,
       {{"ok", true}, {"step", "sent"}, {"tries", 1}, {"delivery", "confirmed"}},
       once},
      {"the box kept 5.2 s, a buyer writes meanwhile",
       workbench({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"confirm", 5.2}}}},
                 arrives),
       hi,
       {{"ok", true}, {"step", "sent"}, {"tries", 1}, {"delivery", "confirmed"}},
       once},
      {"the box emptied, the server refuses the reply",
       workbench({{"knobs", {{"sendModel", "clearFirst"}, {"deliveryFails", true}}}}),
       hi,
       {{"ok", false},
        {"step", "send-unconfirmed"},
        {"tries", 1},
        {"reason", "marked-failed"},
        {"delivery", "unknown"}},
       json::object()},
  };
}

}  // namespace dunlin::sendclock
