// dunlin against a dunlin-sim on its virtual clock: the workbench's time
// moves only while the tool sleeps through the desktop, so a send that waits
// seconds of workbench time answers as it would on the real clock, and the
// delivery log counts what reached each conversation.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <memory>

#include "support/process.h"
#include "support/serial.h"
#include "support/sim_session.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::string dunlinBin = DUNLIN_BIN;

class VirtualClockProcess : public ::testing::Test {
 protected:
  void start(const json& scene) {
    sim = std::make_unique<SimSession>(scene, std::vector<std::string>{"--clock", "virtual"});
  }

  json send(const json& params) {
    ProcessResult r = runProcess({dunlinBin, "send"}, params.dump() + "\n", sim->env());
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out, nullptr, false);
  }

  SerialSection serial;
  std::unique_ptr<SimSession> sim;
};

json workbench(json knobs) {
  return {{"apps",
           {{{"pid", 4242},
             {"active", true},
             {"windows",
              {{{"kind", "reception"},
                {"accounts", {"店:客服"}},
                {"main", true},
                {"focused", true},
                {"conversations", {{{"nick", "甲"}}, {{"nick", "乙"}}}},
                {"knobs", std::move(knobs)},
                {"delays", {{"send", 1.2}}}}}}}}}};
}

TEST_F(VirtualClockProcess, ASendWaitsInWorkbenchTimeOnly) {
  start(workbench(json::object()));
  EXPECT_EQ(sim->control({{"op", "now"}})["now"], 0) << "nothing moves it while no one sleeps";
  json outcome = send({{"nick", "甲"}, {"text", "马上发货"}, {"pauseMs", 6000}});
  EXPECT_EQ(outcome,
            json({{"ok", true}, {"step", "sent"}, {"tries", 1}, {"delivery", "confirmed"}}));
  // 6 s of pause, Return held 60 ms, the box found empty at the third check
  // (1.5 s), the final look 0.8 s later.
  EXPECT_NEAR(sim->control({{"op", "now"}})["now"].get<double>(), 6.06 + 1.5 + 0.8, 0.05);
  json d = sim->control({{"op", "deliveries"}});
  EXPECT_EQ(d["count"], json({{"c0", 1}})) << d.dump();
  EXPECT_EQ(d["deliveries"][0]["text"], "马上发货");
}

TEST_F(VirtualClockProcess, AdvanceMovesTheWorkbenchOn) {
  json scene = workbench(json::object());
  scene["timeline"] = {{{"at", 30}, {"select", "乙"}}};
  start(scene);
  EXPECT_EQ(sim->control({{"op", "advance"}, {"seconds", 29}})["now"], 29);
  EXPECT_EQ(sim->control({{"op", "state"}})["state"]["apps"][0]["windows"][0]["selected"], 0);
  sim->control({{"op", "advance"}, {"seconds", 1}});
  EXPECT_EQ(sim->control({{"op", "state"}})["state"]["apps"][0]["windows"][0]["selected"], 1);
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
