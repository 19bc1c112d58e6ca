// Captures that cannot finish in time or cannot take the capture lock, in a
// running serve session: the snapshot still succeeds, says why it has no
// recognition, and nothing of a failed capture reaches a later one.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/capture_lock.h"
#include "commands/state.h"
#include "sim/desktop.h"
#include "support/process.h"
#include "support/sim_session.h"
#include "vision/ocr.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

// A capture of the list region with `crops` crops, recognised at capture size.
json listSnapshot(int id, int crops) {
  json rects = json::array();
  for (int i = 0; i < crops; ++i) rects.push_back({10 * i, 10 * i, 40, 30});
  return {{"cmd", "snapshot"},
          {"id", id},
          {"params", {{"ocr", {"list"}}, {"up", 1}, {"crops", rects}}}};
}

void expectNoRecognition(const json& out, const std::string& error) {
  EXPECT_EQ(out["ok"], true) << out.dump();
  EXPECT_EQ(out["ocrError"], error) << out.dump();
  for (const char* key : {"ocrMs", "screenTrusted", "front", "floating"})
    EXPECT_TRUE(out.contains(key)) << key << " in " << out.dump();
  for (const char* key : {"blocks", "crops", "list", "msgs"})
    EXPECT_FALSE(out.contains(key)) << key << " in " << out.dump();
}

void expectRecognition(const json& out, std::size_t crops) {
  EXPECT_EQ(out["ok"], true) << out.dump();
  EXPECT_FALSE(out.contains("ocrError")) << out.dump();
  EXPECT_TRUE(out["list"].is_array()) << out.dump();
  ASSERT_EQ(out.value("crops", json::array()).size(), crops) << out.dump();
  for (const json& c : out["crops"])
    EXPECT_EQ(c.get<std::string>().rfind("data:image/jpeg;base64,", 0), 0u);
}

// The one test of the suite that waits out the capture limit.
TEST(FaultCapture, AStalledCaptureTimesOutAndItsLateResultsReachNoLaterSnapshot) {
  const double limitSeconds = captureWaitLimit.count() / 1000.0;
  SimSession sim(defaultSceneWith("/capture/stallSeconds", limitSeconds + 1));
  std::unique_ptr<Child> serve = serveAt(sim);

  // The abandoned capture would bring colour blocks of the message region and
  // three crops, about a second after the wait has given up on it.
  json first = {{"cmd", "snapshot"},
                {"id", 1},
                {"params",
                 {{"ocr", {"msgs"}},
                  {"up", 1},
                  {"crops", {{0, 0, 100, 100}, {100, 100, 100, 100}, {200, 200, 50, 50}}}}}};
  std::optional<json> timedOut = ask(*serve, first, limitSeconds + 30);
  ASSERT_TRUE(timedOut);
  expectNoRecognition(*timedOut, "capture-timeout");
  EXPECT_GE((*timedOut)["ocrMs"].get<long>(), captureWaitLimit.count());

  // The next capture is still running when the abandoned one finishes.
  sim.set("/capture/stallSeconds", 3);
  std::optional<json> next = ask(*serve, listSnapshot(2, 1));
  ASSERT_TRUE(next);
  expectRecognition(*next, 1);
  EXPECT_EQ((*next)["blocks"], json::array()) << "only the message region has blocks";

  sim.set("/capture/stallSeconds", 0);
  std::optional<json> fresh =
      ask(*serve, {{"cmd", "snapshot"}, {"id", 3}, {"params", {{"ocr", {"msgs"}}, {"up", 1}}}});
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->contains("ocrError")) << fresh->dump();
  EXPECT_FALSE((*fresh)["blocks"].empty())
      << "the message region shows pictures: " << fresh->dump();
  EXPECT_FALSE(fresh->contains("crops"));
  EXPECT_EQ(serve->finish(), 0);
}

TEST(FaultCapture, ASecondServeWorkerIsRefusedCapturesUntilTheFirstHasGone) {
  SerialSection turn;  // this user's dunlin processes in tests take turns
  std::string lockPath = captureLockPathForUser();
  int free = tryCaptureLock(lockPath);
  if (free < 0) GTEST_SKIP() << "another process of this user holds the capture lock";
  releaseCaptureLock(free);
  SimSession sim(sim::defaultScene());

  auto oneShot = [&] {
    ProcessResult r = runProcess({DUNLIN_BIN, "snapshot"}, R"({"ocr":["list"],"up":1})", sim.env());
    EXPECT_EQ(r.status, 0) << r.err;
    json out = json::parse(r.out, nullptr, false);
    return out.is_object() ? out : json::object();
  };

  std::unique_ptr<Child> first = serveAt(sim);
  ASSERT_TRUE(ask(*first, {{"cmd", "status"}}));  // started, and holds the lock
  std::unique_ptr<Child> second = serveAt(sim);

  std::optional<json> refused = ask(*second, listSnapshot(1, 2));
  ASSERT_TRUE(refused);
  expectNoRecognition(*refused, "capture-busy");
  EXPECT_EQ((*refused)["screenTrusted"], true);
  // The kernel's table of locks tells who holds it.
  EXPECT_EQ((*refused)["captureHolder"]["pid"], first->pid()) << refused->dump();
  EXPECT_NE((*refused)["captureHolder"].value("command", "").find("serve"), std::string::npos);
  std::optional<json> holder = ask(*first, listSnapshot(1, 2));
  ASSERT_TRUE(holder);
  expectRecognition(*holder, 2);
  expectNoRecognition(oneShot(), "capture-busy");

  ASSERT_EQ(first->finish(), 0);
  std::optional<json> taken = ask(*second, listSnapshot(2, 1));
  ASSERT_TRUE(taken);
  expectRecognition(*taken, 1);
  expectNoRecognition(oneShot(), "capture-busy");  // the second now holds it for life

  ASSERT_EQ(second->finish(), 0);
  json alone = oneShot();
  EXPECT_FALSE(alone.contains("ocrError")) << alone.dump();
  EXPECT_TRUE(alone["list"].is_array()) << alone.dump();
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
