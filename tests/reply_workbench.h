// The simulated workbench in-process on its virtual clock, with the event log
// turned into one short line per event, for the reading and replying commands.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/state.h"
#include "desktop.h"
#include "host/dispatch.h"
#include "support/private_lock.h"

namespace dunlin {

struct Workbench {
  enum LogKind { boxWrites, allWrites };

  // Captures take a lock file of their own, so that no other dunlin process
  // of the user can make them busy.
  explicit Workbench(const nlohmann::json& scene)
      : desk(sim::Desktop::fromScene(scene, sim::ClockKind::virtual_)) {
    state_.captureLockPath = lock_.path();
  }
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  // The default scene with `window` merged into its reception window and
  // `root` into the scene itself.
  static nlohmann::json scene(const nlohmann::json& window = nlohmann::json::object(),
                              const nlohmann::json& root = nlohmann::json::object()) {
    nlohmann::json s = sim::defaultScene();
    if (!window.is_null()) s["apps"][0]["windows"][0].merge_patch(window);
    if (!root.is_null()) s.merge_patch(root);
    return s;
  }

  nlohmann::json run(const std::string& word, const nlohmann::json& params) {
    return handle(ctx, word, params);
  }

  nlohmann::json state() { return desk->control(nlohmann::json{{"op", "state"}})["state"]; }
  std::string input() { return state()["apps"][0]["windows"][0]["input"].get<std::string>(); }

  // "<t> key 36 down", "<t> set <path> <name> <value>[ !<code>]", "<t> press
  // <title>", "<t> sent <nick> <text>"; `boxWrites` leaves out the writes that
  // make the window main and focused.
  std::vector<std::string> log(LogKind kind = boxWrites) {
    std::vector<std::string> out;
    const nlohmann::json reply = desk->control(nlohmann::json{{"op", "events"}});
    for (const nlohmann::json& e : reply["events"]) {
      char t[32];
      std::snprintf(t, sizeof t, "%g", e["t"].get<double>());
      std::string line = t;
      const std::string type = e["type"];
      if (type == "key") {
        line += " key " + std::to_string(e["code"].get<int>()) + (e["down"] ? " down" : " up");
        if (e["pid"] != 4242) line += " pid " + e["pid"].dump();
        if (!e["flags"].is_null()) line += " flags " + e["flags"].dump();
      } else if (type == "set") {
        const std::string name = e["name"];
        if (kind == boxWrites && (name == "AXMain" || name == "AXFocusedWindow")) continue;
        const nlohmann::json& v = e["value"];
        std::string value = v.is_string()
                                ? (v.get<std::string>().empty() ? "\"\"" : v.get<std::string>())
                                : v.dump();
        if (v.is_object() && v.contains("element"))
          value = pathOf(v["element"].get<std::uint64_t>());
        line += " set " + e["path"].get<std::string>() + " " + name + " " + value;
        if (e["result"] != 0) line += " !" + e["result"].dump();
      } else if (type == "press") {
        line += " press " + e["title"].get<std::string>();
        if (e["result"] != 0) line += " !" + e["result"].dump();
      } else if (type == "sent") {
        line += " sent " + e["nick"].get<std::string>() + " " + e["text"].get<std::string>();
      } else {
        line += " " + e.dump();
      }
      out.push_back(std::move(line));
    }
    return out;
  }

  std::string pathOf(std::uint64_t token) {
    const nlohmann::json reply = desk->control(nlohmann::json{{"op", "tree"}});
    for (const nlohmann::json& el : reply["elements"])
      if (el["token"] == token) return el["path"];
    return "token " + std::to_string(token);
  }

  std::unique_ptr<sim::Desktop> desk;
  testing::PrivateLock lock_;
  State state_ = initialState("test");
  Context ctx{*desk, state_, {}};
};

}  // namespace dunlin
