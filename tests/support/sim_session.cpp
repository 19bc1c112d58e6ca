/*
 * Runs the simulator as a child process and talks to it over its socket. The constructor saves the
 * scene to a file and hands over to restart(), which can then start a new process from that file
 * at the same path. Failed starts and bad answers are reported to gtest rather than thrown.
 */
#include "support/sim_session.h"

#include <signal.h>

#include <fstream>

#include <gtest/gtest.h>

#include "backends/remote.h"
#include "sim/desktop.h"

namespace dunlin::testing {

using nlohmann::json;

SimSession::SimSession(const json& scene, std::vector<std::string> args)
    : socket_(dir_.file("desktop.sock")),
      sceneFile_(dir_.file("scene.json")),
      errFile_(dir_.file("sim.err")),
      args_(std::move(args)) {
  std::ofstream(sceneFile_) << scene.dump();
  restart();
}

void SimSession::restart() {
  // The old process object is dropped first: the assignment below would destroy it only after the
  // new process had been started at the same socket.
  sim_.reset();
  std::vector<std::string> args = {"--socket", socket_, "--scene", sceneFile_};
  args.insert(args.end(), args_.begin(), args_.end());
  sim_ = std::make_unique<SimProcess>(DUNLIN_SIM_BIN, args, errFile_);
  std::optional<std::string> ready = sim_->waitReady();
  // An empty optional never equals the path, so a missing ready line fails here too. The assertion
  // leaves only restart(); a constructor that called it still completes.
  ASSERT_EQ(ready, socket_) << sim_->errors();
}

void SimSession::kill() {
  sim_->signal(SIGKILL);
  // A death by signal is expected as 128 plus its number: 137 for SIGKILL, which is 9.
  EXPECT_EQ(sim_->wait(), 128 + SIGKILL);
}

json SimSession::control(const json& request) {
  ControlResult r = remoteControl(socket_, request);
  if (!r.reply) {
    ADD_FAILURE() << "the simulator does not answer " << request.dump() << ": " << r.error;
    return json::object();
  }
  EXPECT_EQ(r.reply->value("ok", false), true) << request.dump() << " -> " << r.reply->dump();
  return *r.reply;
}

void SimSession::set(const std::string& pointer, const json& value) {
  control({{"op", "set"}, {"path", pointer}, {"value", value}});
}

std::vector<json> SimSession::events(const std::string& type) {
  std::vector<json> out;
  json reply = control({{"op", "events"}});
  for (const json& e : reply.value("events", json::array()))
    if (e.value("type", "") == type) out.push_back(e);
  return out;
}

std::unique_ptr<Child> serveAt(const SimSession& sim) {
  return std::make_unique<Child>(std::vector<std::string>{DUNLIN_BIN, "serve"}, sim.env());
}

std::optional<json> ask(Child& serve, const json& request, double timeoutSeconds) {
  std::optional<std::string> line = serve.ask(request.dump(), timeoutSeconds);
  if (!line) {
    ADD_FAILURE() << "no answer to " << request.dump();
    return std::nullopt;
  }
  // With exceptions off, bad JSON comes back as a discarded value, which the check below turns
  // into a test failure.
  json parsed = json::parse(*line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    ADD_FAILURE() << "not an outcome: " << *line;
    return std::nullopt;
  }
  return parsed;
}

json defaultSceneWith(const std::string& pointer, const json& value) {
  json scene = sim::defaultScene();
  scene[json::json_pointer(pointer)] = value;
  return scene;
}

}  // namespace dunlin::testing
