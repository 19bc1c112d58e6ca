// One command at a time, run in-process against the simulated workbench on
// its virtual clock, with what the workbench was asked read back from the
// simulator's event log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/state.h"
#include "seam/platform_wrapper.h"
#include "sim/desktop.h"
#include "support/private_lock.h"

namespace dunlin::testing {

// The simulator seen through a wrapper that notes when the reception window
// is read (each reading starts with the trust check) and can make the
// workbench quit after a number of lookups.
class Watched : public PlatformWrapper {
 public:
  explicit Watched(sim::Desktop& sim) : PlatformWrapper(sim), sim_(sim) {}

  bool axTrusted() override;
  std::vector<RunningApp> runningApplications(std::string_view bundle) override;

  std::vector<double> trustChecks;  // virtual seconds of each check
  int lookupsLeft = -1;             // lookups the workbench survives; -1: all

 private:
  sim::Desktop& sim_;
};

class Scenario {
 public:
  explicit Scenario(const nlohmann::json& scene);

  // The outcome of one command word given these parameters (as a serve
  // request would give them: standard input is never read).
  nlohmann::json run(const std::string& word,
                     const nlohmann::json& params = nlohmann::json::object());

  sim::Desktop& sim() { return *sim_; }
  Watched& desktop() { return watched_; }
  double now() { return sim_->now(); }

  // The simulator's log, every event or only those of one type.
  nlohmann::json events();
  std::vector<nlohmann::json> events(const std::string& type);

  // Key events as "pid code down|up flags", flags in hex or "none".
  std::vector<std::string> keys();
  // The virtual seconds of each key-down.
  std::vector<double> keyDownTimes();
  // Presses as "path title result".
  std::vector<std::string> presses();
  // Attribute writes as "path name value", an element value as "element".
  std::vector<std::string> writes();

 private:
  std::unique_ptr<sim::Desktop> sim_;
  Watched watched_;
  PrivateLock lock_;
  State state_ = initialState("test");
  Context ctx_;
};

// The key-down and key-up of one press, `times` times, as keys() shows them.
std::vector<std::string> pressesOf(int code, std::uint64_t flags, int times = 1, int pid = 4242);
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

// A scene with the workbench (pid 4242, active) holding these windows.
nlohmann::json workbenchWith(nlohmann::json windows);

// Virtual seconds compared to the microsecond.
bool sameTime(double a, double b);

}  // namespace dunlin::testing
