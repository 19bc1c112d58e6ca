// One-shot "send" processes against the awkward workbenches of
// tests/send_clock_cases.h, each on a dunlin-sim of its own on the virtual
// clock: what the command answers, and what the buyers received by a minute
// after it (the simulator's delivery count), through the socket as a bot's
// own tests would run it.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "remote_sim_process.h"
#include "remote_test_util.h"
#include "send_clock_cases.h"
#include "support/process.h"
#include "support/serial.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::string simBin = DUNLIN_SIM_BIN;
const std::string dunlinBin = DUNLIN_BIN;

struct SendRun {
  json outcome;
  json count;
};

SendRun sendAt(const json& scene, const json& params) {
  TempDir dir;
  const std::string socket = dir.file("desktop.sock"), file = dir.file("scene.json");
  std::ofstream(file) << scene.dump();
  SimProcess sim(simBin, {"--clock", "virtual", "--scene", file, "--socket", socket},
                 dir.file("sim.err"));
  EXPECT_EQ(sim.waitReady(), socket) << sim.errors();
  auto ctl = [&](const json& request) {
    ProcessResult r = runProcess({simBin, "ctl", "--socket", socket, request.dump()});
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out, nullptr, false);
  };
  ProcessResult r =
      runProcess({dunlinBin, "send"}, params.dump() + "\n", {{"DUNLIN_DESKTOP", socket}});
  EXPECT_EQ(r.status, 0) << r.err;
  SendRun run{json::parse(r.out, nullptr, false), nullptr};
  ctl({{"op", "advance"}, {"seconds", sendclock::afterwardsSeconds}});
  run.count = ctl({{"op", "deliveries"}})["count"];
  return run;
}

TEST(SendOnVirtualClock, AwkwardWorkbenchesThroughTheSocket) {
  SerialSection serial;
  for (const sendclock::Case& c : sendclock::cases()) {
    SCOPED_TRACE(c.name);
    const SendRun run = sendAt(c.scene, c.params);
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.count, c.count);
  }
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
