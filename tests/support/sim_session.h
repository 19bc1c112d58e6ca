// A running dunlin-sim for process-level tests of the real dunlin: started on
// a socket of its own with a scene, driven through its control channel,
// killed and started again at the same socket at will.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "remote_sim_process.h"
#include "remote_test_util.h"
#include "support/child.h"

namespace dunlin::testing {

class SimSession {
 public:
  // Starts the simulator with `scene` (and `args`, such as its clock) and
  // waits until it listens.
  explicit SimSession(const nlohmann::json& scene, std::vector<std::string> args = {});

  // Starts it again at the same socket, with the scene it began with.
  void restart();
  // Kills it at once (SIGKILL) and waits until it has gone.
  void kill();

  // The environment that points a dunlin process at this simulator.
  std::map<std::string, std::string> env() const { return {{"DUNLIN_DESKTOP", socket_}}; }
  const std::string& socket() const { return socket_; }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // One control request; a simulator that does not answer, or answers with
  // "ok" false, fails the test (the reply is still returned).
  nlohmann::json control(const nlohmann::json& request);
  // A JSON pointer of the live scene set to `value`.
  void set(const std::string& pointer, const nlohmann::json& value);
  // The events of the simulator's log of one type.
  std::vector<nlohmann::json> events(const std::string& type);

 private:
  TempDir dir_;
  std::string socket_, sceneFile_, errFile_;
  std::vector<std::string> args_;
  std::unique_ptr<SimProcess> sim_;
};

// A dunlin serve worker at the simulator.
std::unique_ptr<Child> serveAt(const SimSession& sim);

// Sends one request and parses its answer; nullopt when none comes in time or
// it is not JSON (the test then fails with what did come).
std::optional<nlohmann::json> ask(Child& serve, const nlohmann::json& request,
                                  double timeoutSeconds = 60);

// The default scene with one value changed.
nlohmann::json defaultSceneWith(const std::string& pointer, const nlohmann::json& value);

}  // namespace dunlin::testing
