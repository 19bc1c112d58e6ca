// A serve worker whose driver stops reading: the command in flight still
// completes on the workbench exactly once, and the worker ends at its next
// write instead of hanging or writing on.
#ifdef DUNLIN_SIM_BIN

#include <signal.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/desktop.h"
#include "support/sim_session.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

TEST(FaultOutputGone, TheWorkerEndsAtItsNextWriteAndTheWorkbenchKeepsWhatWasDone) {
  json bigCrops = json::array();
  for (int i = 0; i < 40; ++i) bigCrops.push_back({0, 0, 1200, 880});
  struct Row {
    const char* name;
    json request;
    bool leaveMidLine;  // leave once the answer has begun to arrive
    std::size_t sent;   // replies the workbench shows afterwards
  };
  const std::vector<Row> rows = {
      {"while a send is in flight",
       {{"cmd", "send"},
        {"id", 1},
        {"params", {{"nick", "tb_小雨点"}, {"text", "亲，已经发货啦"}, {"pauseMs", 1500}}}},
       false,
       1},
      {"halfway through a long outcome line",
       {{"cmd", "snapshot"},
        {"id", 1},
        {"params", {{"ocr", {"list"}}, {"up", 1}, {"crops", bigCrops}}}},
       true,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SimSession sim(sim::defaultScene());
    std::unique_ptr<Child> serve = serveAt(sim);
    ASSERT_TRUE(ask(*serve, {{"cmd", "status"}}));
    serve->send(row.request.dump());
    if (row.leaveMidLine) {
      ASSERT_TRUE(serve->outputWaiting(60));
    }
    serve->closeOutput();
    serve->send(R"({"cmd":"status","id":2})");  // waiting, never answered
    EXPECT_EQ(serve->wait(60), 128 + SIGPIPE);

    std::vector<json> sent = sim.events("sent");
    EXPECT_EQ(sent.size(), row.sent);
    for (const json& e : sent) EXPECT_EQ(e["text"], "亲，已经发货啦");
    std::unique_ptr<Child> after = serveAt(sim);
    std::optional<json> status = ask(*after, {{"cmd", "status"}});
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["running"], true);
    EXPECT_EQ(after->finish(), 0);
  }
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
