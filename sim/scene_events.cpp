/*
 * Converts triggers, reactions, dropped events and sheet effects between their JSON form and the
 * records of the scene, in both directions. Each reader takes a trigger's keys out of an object
 * with readTrigger. For a reaction or a sheet effect, the remaining keys are rewritten as a
 * timeline entry and passed to readTimed. The writers undo this through timedToJson, turning "at"
 * back into "after". No state is kept between calls; faults are reported through the At cursor,
 * which carries the path of the value being read.
 */
#include "scene_events.h"

namespace dunlin::sim {
namespace {

using nlohmann::json;

// A new trigger key belongs here, in readTrigger and triggerToJson, and in the list readReactions
// passes to readAction; left out there, it would be taken for part of the action.
constexpr std::string_view kTriggerKeys[] = {"on",      "pid",  "code", "down",
                                             "command", "path", "name", "title"};
// In the order of Trigger::On, since the index is cast to the enum and back: "return" is found at
// 1, which is On::ret.
constexpr const char* kOn[] = {"key", "return", "write", "press"};

Trigger readTrigger(const At& a) {
  Trigger t;
  std::string on = a["on"].text();
  int i = 0;
  while (i < 4 && on != kOn[i]) ++i;
  if (i == 4) a["on"].fail("must be \"key\", \"return\", \"write\" or \"press\"");
  t.on = static_cast<Trigger::On>(i);
  // True when the key is present and fits this kind of event, false when it is absent. A key of
  // another kind is a fault, so "code" beside "write" fails instead of being ignored.
  auto only = [&](std::string_view key, std::initializer_list<Trigger::On> kinds) {
    if (!a.has(key)) return false;
    for (Trigger::On k : kinds)
      if (k == t.on) return true;
    a[key].fail("does not belong to \"" + on + "\"");
  };
  if (a.has("pid")) t.pid = static_cast<std::int32_t>(a["pid"].integer(1, 0x7fffffff));
  if (only("code", {Trigger::On::key}))
    t.code = static_cast<std::uint16_t>(a["code"].integer(0, 0xffff));
  if (only("down", {Trigger::On::key})) t.down = a["down"].flag();
  if (only("command", {Trigger::On::key})) t.command = a["command"].flag();
  if (only("path", {Trigger::On::write, Trigger::On::press})) t.path = a["path"].text();
  if (only("name", {Trigger::On::write})) t.name = a["name"].text();
  if (only("title", {Trigger::On::press})) t.title = a["title"].text();
  return t;
}

json triggerToJson(const Trigger& t) {
  json j = {{"on", kOn[static_cast<int>(t.on)]}};
  if (t.pid) j["pid"] = *t.pid;
  if (t.code) j["code"] = *t.code;
  if (t.down) j["down"] = *t.down;
  if (t.command) j["command"] = *t.command;
  if (t.path) j["path"] = *t.path;
  if (t.name) j["name"] = *t.name;
  if (t.title) j["title"] = *t.title;
  return j;
}

bool isTriggerKey(const std::string& key) {
  for (std::string_view k : kTriggerKeys)
    if (k == key) return true;
  return false;
}

// An action written as a timeline entry whose "at" is "after" (default 0);
// `own` are the keys of the object that are not the action's.
TimedEvent readAction(const At& a, std::initializer_list<std::string_view> own) {
  // Refused because the "at" built below from "after" would silently replace it.
  if (a.has("at")) a["at"].fail("an action waits with \"after\"");
  json action = json::object();
  for (const auto& [key, value] : a.v.items()) {
    bool skip = false;
    for (std::string_view k : own) skip = skip || k == key;
    if (!skip) action[key] = value;
  }
  // With {"on": "press", "after": 0.5, ...} the entry gets "at" 0.5; without "after" it gets 0.
  action["at"] = a.has("after") ? a["after"].v : json(0);
  // Keeps the path of the original object, so a fault in the rebuilt copy still points into the
  // document.
  return readTimed(At{action, a.path});
}

// Lets -1 through, which "times" and "count" use for no limit.
int countOf(const At& obj, std::string_view key, int fallback) {
  if (!obj.has(key)) return fallback;
  return static_cast<int>(obj[key].integer(-1, 1000000));
}

}  // namespace

std::vector<Reaction> readReactions(const At& list) {
  std::vector<Reaction> out;
  for (std::size_t i = 0, n = list.size(); i < n; ++i) {
    At a = list[i];
    a.anyObject();
    Reaction r;
    r.when = readTrigger(a);
    r.times = countOf(a, "times", 1);
    r.action = readAction(
        a, {"on", "pid", "code", "down", "command", "path", "name", "title", "after", "times"});
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Drop> readDrops(const At& list) {
  std::vector<Drop> out;
  for (std::size_t i = 0, n = list.size(); i < n; ++i) {
    At a = list[i];
    a.anyObject();
    // readTrigger looks up only the keys it knows, so a misspelt one has to be caught here.
    for (const auto& [key, _] : a.v.items())
      if (!isTriggerKey(key) && key != "skip" && key != "count")
        a[key].fail("unknown key for a dropped event");
    Drop d;
    d.when = readTrigger(a);
    d.skip = countOf(a, "skip", 0);
    // countOf accepts -1, which has no meaning for a number of events to let through.
    if (d.skip < 0) a["skip"].fail("must not be negative");
    d.count = countOf(a, "count", 1);
    out.push_back(std::move(d));
  }
  return out;
}

std::map<std::string, SheetEffect> readSheetEffects(const At& object) {
  object.anyObject();
  std::map<std::string, SheetEffect> out;
  for (const auto& [title, _] : object.v.items()) {
    At e = object[title];
    SheetEffect effect;
    if (e.v.is_string()) {
      static const char* const words[] = {"close", "keep", "restore", "send"};
      std::string word = e.text();
      int i = 0;
      while (i < 4 && word != words[i]) ++i;
      if (i == 4) e.fail("must be \"close\", \"keep\", \"restore\", \"send\" or an action");
      // The words follow the order of SheetEffect::Kind; act, the fifth, has no word and is
      // written as an object.
      effect.kind = static_cast<SheetEffect::Kind>(i);
    } else {
      e.anyObject();
      effect.kind = SheetEffect::Kind::act;
      effect.action = std::make_shared<TimedEvent>(readAction(e, {"after"}));
    }
    out.emplace(title, std::move(effect));
  }
  return out;
}

json reactionsToJson(const std::vector<Reaction>& reactions) {
  json out = json::array();
  for (const Reaction& r : reactions) {
    json j = triggerToJson(r.when);
    json action = timedToJson(r.action);
    j["after"] = action["at"];
    // readAction refuses an object that holds "at", so it must go before the merge.
    action.erase("at");
    j.update(action);
    j["times"] = r.times;
    out.push_back(std::move(j));
  }
  return out;
}

json dropsToJson(const std::vector<Drop>& drops) {
  json out = json::array();
  for (const Drop& d : drops) {
    json j = triggerToJson(d.when);
    j["skip"] = d.skip;
    j["count"] = d.count;
    out.push_back(std::move(j));
  }
  return out;
}

json sheetEffectsToJson(const std::map<std::string, SheetEffect>& effects) {
  static const char* const words[] = {"close", "keep", "restore", "send"};
  json out = json::object();
  for (const auto& [title, e] : effects) {
    if (e.kind != SheetEffect::Kind::act) {
      out[title] = words[static_cast<int>(e.kind)];
      continue;
    }
    // An act effect must hold an action, as readSheetEffects ensures; the pointer is not checked
    // here.
    json action = timedToJson(*e.action);
    action["after"] = action["at"];
    action.erase("at");
    out[title] = std::move(action);
  }
  return out;
}

}  // namespace dunlin::sim
