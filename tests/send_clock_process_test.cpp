// One-shot "send" processes against the awkward workbenches of
// tests/send_clock_cases.h, each on a dunlin-sim of its own on the virtual
// clock: what the command answers, and what the buyers received by a minute
// after it (the simulator's delivery count), through the socket as a bot's
// own tests would run it.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <string>

#include "send_clock_cases.h"
#include "support/process.h"
#include "support/serial.h"
#include "support/sim_session.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::string dunlinBin = DUNLIN_BIN;

struct SendRun {
  json outcome;
  json count;
};

SendRun sendAt(const json& scene, const json& params, const char* clock = "virtual") {
  SimSession sim(scene, {"--clock", clock});
  ProcessResult r = runProcess({dunlinBin, "send"}, params.dump() + "\n", sim.env());
  EXPECT_EQ(r.status, 0) << r.err;
  SendRun run{json::parse(r.out, nullptr, false), nullptr};
  // The real clock cannot be moved on: what the command saw through has happened.
  if (std::string(clock) == "virtual")
    sim.control({{"op", "advance"}, {"seconds", sendclock::afterwardsSeconds}});
  run.count = sim.control({{"op", "deliveries"}})["count"];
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

// A conversation list that answers only after 9 s: on the real clock the
// link gives up on it after 5 s and stays quiet for a moment, on the virtual
// clock the platform's time-out ends it. Either way the list is not needed to
// send, and a slow list is not a workbench that quit.
TEST(SendOnBothClocks, ASlowListGivesTheSameOutcome) {
  SerialSection serial;
  const json scene = sendclock::workbench(
      json::object(),
      {{"ax",
        {{"slow", {{{"path", "win1/list/rows"}, {"attribute", "AXChildren"}, {"ms", 9000}}}}}}});
  const json params = {{"nick", "甲"}, {"text", "马上发货"}, {"pauseMs", 0}};
  const SendRun onVirtual = sendAt(scene, params, "virtual");
  const SendRun onReal = sendAt(scene, params, "real");
  EXPECT_EQ(onVirtual.outcome, onReal.outcome);
  EXPECT_EQ(onVirtual.outcome["step"], "sent") << onVirtual.outcome.dump();
  EXPECT_EQ(onVirtual.count, onReal.count);
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
