// A signal that asks dunlin to end while "send" waits before Return: the box
// is emptied as on the command's own failures, the outcome is printed, and
// only then the process ends by that signal; one-shot and serve, against a
// dunlin-sim on its real clock.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "sim/desktop.h"
#include "support/child.h"
#include "support/sim_session.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::string dunlinBin = DUNLIN_BIN;

const json reply = {{"nick", "tb_小雨点"}, {"text", "马上发货"}, {"pauseMs", 3000}};

// The box holds the reply once the workbench has it: the send is in its pause.
void awaitReplyInBox(SimSession& sim) {
  for (int i = 0; i < 100; ++i) {
    if (sim.control({{"op", "state"}})["state"]["apps"][0]["windows"][0]["input"] == "马上发货")
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the reply never reached the box";
}

TEST(SendSignals, EndTheSendWithItsOutcomeAndAnEmptyBox) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    for (bool serve : {false, true}) {
      SCOPED_TRACE(std::string(serve ? "serve, " : "one-shot, ") + strsignal(sig));
      SimSession sim(sim::defaultScene());
      Child dunlin(serve ? std::vector<std::string>{dunlinBin, "serve"}
                         : std::vector<std::string>{dunlinBin, "send"},
                   sim.env());
      if (serve) {
        dunlin.send(json({{"cmd", "send"}, {"id", 1}, {"params", reply}}).dump());
      } else {
        dunlin.send(reply.dump());
        dunlin.closeInput();
      }
      awaitReplyInBox(sim);
      ::kill(dunlin.pid(), sig);
      const std::optional<std::string> line = dunlin.readLine(10);
      ASSERT_TRUE(line);
      json want = {{"ok", false}, {"step", "interrupted"}, {"delivery", "none"}};
      if (serve) want["id"] = 1;
      EXPECT_EQ(json::parse(*line), want);
      EXPECT_EQ(dunlin.wait(10), 128 + sig);
      EXPECT_EQ(sim.control({{"op", "state"}})["state"]["apps"][0]["windows"][0]["input"], "");
      EXPECT_TRUE(sim.events("sent").empty());
    }
  }
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
