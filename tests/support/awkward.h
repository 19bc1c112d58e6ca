// An awkward workbench for the acting commands: the simulated workbench on its
// virtual clock, seen through a double that does things to it at given times
// and can make it stop answering for a while after Return. Header-only, so
// that the benchmark of the same scenarios builds it too.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/capture_lock.h"
#include "commands/context.h"
#include "commands/state.h"
#include "host/dispatch.h"
#include "seam/platform_wrapper.h"
#include "sim/desktop.h"
#include "tests/support/private_lock.h"

namespace dunlin::awkward {

using nlohmann::json;

class Faulty : public PlatformWrapper {
 public:
  using Act = std::function<void(sim::Desktop&)>;
  explicit Faulty(sim::Desktop& sim) : PlatformWrapper(sim), sim_(sim) {}

  // Done to the workbench when the clock reaches `t` (inside the command's
  // own waits, the only place where the virtual clock moves).
  void at(double t, Act act) { acts_.emplace_back(t, std::move(act)); }

  // The workbench stops answering `after` seconds after the first Return,
  // for `seconds`, the way a hung workbench looks through the remote backend:
  // nothing trusted, nothing running, every element call failing, no capture,
  // keys lost. The workbench itself goes on meanwhile.
  void stallAfterReturn(double after, double seconds) {
    stallAfter_ = after;
    stallSeconds_ = seconds;
  }

  void sleepMicros(std::uint32_t micros) override {
    const double end = sim_.now() + micros / 1e6;
    for (auto& [t, act] : acts_)
      if (act && t <= end) {
        if (t > sim_.now()) PlatformWrapper::sleepMicros(toMicros(t - sim_.now()));
        std::exchange(act, nullptr)(sim_);
      }
    if (end > sim_.now()) PlatformWrapper::sleepMicros(toMicros(end - sim_.now()));
  }

  bool axTrusted() override { return !stalled() && PlatformWrapper::axTrusted(); }
  std::vector<RunningApp> runningApplications(std::string_view b) override {
    if (stalled()) return {};
    return PlatformWrapper::runningApplications(b);
  }
  AxRead copyAttribute(const Element& el, std::string_view name) override {
    if (stalled()) return {axerr::cannotComplete, {}};
    return PlatformWrapper::copyAttribute(el, name);
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    if (stalled()) return std::vector<AxRead>(names.size(), AxRead{axerr::cannotComplete, {}});
    return PlatformWrapper::copyAttributes(el, names);
  }
  AxActions copyActionNames(const Element& el) override {
    if (stalled()) return {axerr::cannotComplete, {}};
    return PlatformWrapper::copyActionNames(el);
  }
  std::int32_t setAttribute(const Element& el, std::string_view name, const AxValue& v) override {
    if (stalled()) return axerr::cannotComplete;
    return PlatformWrapper::setAttribute(el, name, v);
  }
  std::int32_t performAction(const Element& el, std::string_view action) override {
    if (stalled()) return axerr::cannotComplete;
    return PlatformWrapper::performAction(el, action);
  }
  void postKeyEvent(std::int32_t pid, std::uint16_t code, bool down,
                    std::optional<std::uint64_t> flags) override {
    if (stalled()) return;
    if (code == 36 && down && returnAt_ < 0) returnAt_ = sim_.now();
    PlatformWrapper::postKeyEvent(pid, code, down, flags);
  }
  ShareableContent shareableContent() override {
    if (stalled()) return {"not answering", {}};
    return PlatformWrapper::shareableContent();
  }

 private:
  static std::uint32_t toMicros(double s) { return static_cast<std::uint32_t>(s * 1e6 + 0.5); }
  bool stalled() {
    if (returnAt_ < 0 || stallSeconds_ <= 0) return false;
    const double t = sim_.now() - returnAt_;
    return t >= stallAfter_ && t < stallAfter_ + stallSeconds_;
  }

  sim::Desktop& sim_;
  std::vector<std::pair<double, Act>> acts_;
  double stallAfter_ = 0, stallSeconds_ = 0;
  double returnAt_ = -1;
};

// --- things a workbench does by itself --------------------------------------

inline json set(sim::Desktop& sim, const std::string& path, const json& value) {
  return sim.control({{"op", "set"}, {"path", path}, {"value", value}});
}

// The workbench builds its windows anew: every element handle handed out
// before fails from now on; the same elements answer under new handles.
inline void rebuild(sim::Desktop& sim) {
  json state = sim.control({{"op", "state"}})["state"];
  sim.control({{"op", "load"}, {"scene", state}});
}

// A seller's message shows in the open conversation (the first reception
// window's conversation `conv`), as a workbench shows a reply it has taken
// before the server confirms it.
inline Faulty::Act showsReply(const std::string& text, int conv = 0) {
  return [text, conv](sim::Desktop& sim) {
    set(sim, "/apps/0/windows/0/conversations/" + std::to_string(conv) + "/messages/-",
        {{"from", "seller"}, {"text", text}});
  };
}

inline Faulty::Act setsInput(const std::string& text) {
  return [text](sim::Desktop& sim) { set(sim, "/apps/0/windows/0/input", text); };
}

// --- one command, and what the buyers received --------------------------------

// How long the workbench goes on after the command before its deliveries are
// counted.
inline constexpr double afterwardsSeconds = 60;

struct Result {
  json outcome;
  std::vector<std::string> deliveries;  // "nick text", in order, up to a minute after
  std::vector<double> returns;          // virtual seconds of each Return pressed
  double workbenchSeconds = 0;
  double wallSeconds = 0;
  std::string inputAfter;  // the first reception window's box
  // "nick draft" for each conversation of that window that keeps a draft
  std::vector<std::string> draftsAfter;
};

struct Case {
  std::string name;
  json scene;
  std::string command = "send";
  json params;
  std::function<void(Faulty&)> plan;  // may be empty
  json outcome;
  std::vector<std::string> deliveries;
  std::string inputAfter;
  std::vector<std::string> draftsAfter = {};
  // Another process holds the capture lock this long (real seconds) from the
  // start, as a one-shot snapshot beside the command would.
  double lockBusySeconds = 0;
};

// One command as a one-shot process runs it, or as a serve worker does
// (`serve`: the capture lock kept for the worker's life).
inline Result run(const Case& c, bool serve = false) {
  std::unique_ptr<sim::Desktop> sim = sim::Desktop::fromScene(c.scene, sim::ClockKind::virtual_);
  Faulty faulty(*sim);
  if (c.plan) c.plan(faulty);
  State state = initialState(c.command);
  const testing::PrivateLock lock;
  state.captureLockPath = lock.path();
  state.serveMode = serve;
  std::thread holder;
  if (c.lockBusySeconds > 0)
    holder = std::thread([fd = tryCaptureLock(lock.path()), s = c.lockBusySeconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(s));
      releaseCaptureLock(fd);
    });
  Context ctx{faulty, state, {}};
  Result r;
  const auto t0 = std::chrono::steady_clock::now();
  r.outcome = handle(ctx, c.command, c.params);
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (holder.joinable()) holder.join();
  releaseCaptureLock(state.lifeLock);
  r.workbenchSeconds = sim->now();
  const json state_ = sim->control({{"op", "state"}})["state"];
  const json& win = state_["apps"][0]["windows"][0];
  r.inputAfter = win.value("input", std::string());
  for (const json& conv : win.value("conversations", json::array()))
    if (!conv.value("draft", std::string()).empty())
      r.draftsAfter.push_back(conv.value("nick", std::string()) + " " +
                              conv.value("draft", std::string()));
  // What the workbench still had on its way lands too: a second Return's
  // copy confirmed after the command ended is a reply received twice.
  sim->control({{"op", "advance"}, {"seconds", afterwardsSeconds}});
  const json log = sim->control({{"op", "events"}});
  for (const json& e : log["events"]) {
    if (e["type"] == "sent")
      r.deliveries.push_back(e["nick"].get<std::string>() + " " + e["text"].get<std::string>());
    if (e["type"] == "key" && e["code"] == 36 && e["down"] == true)
      r.returns.push_back(e["t"].get<double>());
  }
  return r;
}

}  // namespace dunlin::awkward
