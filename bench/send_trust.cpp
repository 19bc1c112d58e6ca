// The acting commands against awkward workbenches, and what trusting a send
// costs:
// - the test table (tests/awkward_cases.h), in-process on the simulator's
//   virtual clock: for each case the deliveries per command, the command's
//   time in workbench seconds and in wall seconds, and whether a "sent" was
//   false;
// - the process-level cases (tests/send_clock_cases.h): one-shot dunlin
//   send processes, each against a dunlin-sim of its own on its virtual
//   clock, with the same figures;
// - the pictures of the message region a send takes (one before Return, one
//   once the box emptied), through the socket of a dunlin-sim: one picture
//   alone, and an ordinary send with both, with the one before Return only,
//   and without pictures (a desktop that lists no windows to capture), on
//   the virtual clock so that only the command's own work is timed.
//
// - seeded random awkward workbenches (tests/support/send_property.h): the
//   promises kept over every seed, and the share of runs where one delivery
//   was possible that end "sent" within 15 s;
// - what the checks and the barrier before Return cost through the socket.
//
//   build/bench/bench_send_trust [runs] [seeds]
//
// Aims: one delivery wherever a delivery happened at all (never two), no
// "sent" without exactly one delivery, the whole table in under 10 s of wall
// time. The reference beside a wall time is the same cases' workbench time:
// what they would take on a real clock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "backends/remote.h"
#include "commands/message_look.h"
#include "figure.h"
#include "processes.h"
#include "reception/acquire.h"
#include "seam/platform_wrapper.h"
#include "tests/awkward_cases.h"
#include "tests/send_clock_cases.h"
#include "tests/support/send_property.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using dunlin::bench::Figure;
using dunlin::bench::report;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void inProcessTable() {
  using namespace dunlin::awkward;
  double wall = 0, workbench = 0;
  int falseSent = 0, doubles = 0, wrong = 0, count = 0;
  std::printf("%-66s %-24s %10s %9s %9s\n", "case", "step", "delivered", "wb s", "wall s");
  for (const Case& c : cases()) {
    const Result r = run(c);
    ++count;
    wall += r.wallSeconds;
    workbench += r.workbenchSeconds;
    const std::string step = r.outcome.value("step", "");
    if (step == "sent" && r.deliveries.size() != 1) ++falseSent;
    if (r.deliveries.size() > 1) ++doubles;
    if (r.outcome != c.outcome || r.deliveries != c.deliveries) ++wrong;
    std::printf("%-66s %-24s %10zu %9.2f %9.3f\n", c.name.c_str(), step.c_str(),
                r.deliveries.size(), r.workbenchSeconds, r.wallSeconds);
  }
  std::printf("%d cases, %d not as the table says\n", count, wrong);
  report(Figure{"awkward workbench table: wall time", wall, "s", "its workbench time", workbench,
                "<10"});
  report(Figure{"awkward workbench table: false \"sent\"", double(falseSent), "", "", 0, "<=0"});
  report(Figure{"awkward workbench table: replies delivered twice", double(doubles), "", "", 0,
                "<=0"});
}

int deliveredIn(const json& count) {
  int n = 0;
  if (count.is_object())
    for (const auto& [conv, k] : count.items()) n += k.get<int>();
  return n;
}

// The process runs take turns with the test suite's process tests (the lock
// docs/testing.md names): a one-shot send's pictures need the user's
// capture lock, which those tests' processes take too.
class TestsTurn {
 public:
  TestsTurn() {
    const std::string path = "/tmp/dunlin-tests-" + std::to_string(::getuid()) + ".serial";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~TestsTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  TestsTurn(const TestsTurn&) = delete;
  TestsTurn& operator=(const TestsTurn&) = delete;

 private:
  int fd_ = -1;
};

void processTable(const std::string& dunlin, const std::string& simBin) {
  using namespace dunlin::sendclock;
  const TestsTurn turn;
  char tmpl[] = "/tmp/dunlin-bench-scenes-XXXXXX";
  if (!::mkdtemp(tmpl)) std::exit(1);
  const std::string dir = tmpl;
  double wall = 0, workbench = 0;
  int falseSent = 0, doubles = 0, wrong = 0, count = 0;
  std::printf("\none-shot processes, dunlin-sim --clock virtual\n");
  std::printf("%-66s %-24s %10s %9s %9s\n", "case", "step", "delivered", "wb s", "wall s");
  for (const Case& c : cases()) {
    const std::string file = dir + "/scene" + std::to_string(count++) + ".json";
    std::ofstream(file) << c.scene.dump();
    bench::Simulator sim(simBin, {"--clock", "virtual", "--scene", file});
    const auto t0 = Clock::now();
    bench::Piped p({dunlin, "send"}, sim.socket());
    p.write(c.params.dump() + "\n");
    p.closeInput();
    const json outcome = json::parse(p.readLine(), nullptr, false);
    p.finish();
    const double seconds = secondsSince(t0);
    const auto now = dunlin::remoteControl(sim.socket(), {{"op", "now"}}).reply;
    const double wb = now ? now->value("now", 0.0) : 0;
    dunlin::remoteControl(sim.socket(), {{"op", "advance"}, {"seconds", afterwardsSeconds}});
    const auto d = dunlin::remoteControl(sim.socket(), {{"op", "deliveries"}}).reply;
    const json counted = d ? (*d)["count"] : json();
    const int delivered = deliveredIn(counted);
    wall += seconds;
    workbench += wb;
    const std::string step = outcome.is_object() ? outcome.value("step", "") : "?";
    if (step == "sent" && delivered != 1) ++falseSent;
    if (delivered > 1) ++doubles;
    if (outcome != c.outcome || counted != c.count) ++wrong;
    std::printf("%-66s %-24s %10d %9.2f %9.3f\n", c.name.c_str(), step.c_str(), delivered, wb,
                seconds);
  }
  std::printf("%d cases, %d not as the table says\n", count, wrong);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  report(Figure{"send processes on the virtual clock: wall time", wall, "s", "their workbench time",
                workbench, ""});
  report(Figure{"send processes on the virtual clock: false \"sent\"", double(falseSent), "", "", 0,
                "<=0"});
  report(Figure{"send processes on the virtual clock: replies delivered twice", double(doubles), "",
                "", 0, "<=0"});
}

// A desktop that lists no windows to capture after its first `allowed`
// listings: a send without pictures (0), or with only the one before Return
// (1). Only the pictures of the message region list windows in a send.
class NoPictures : public dunlin::PlatformWrapper {
 public:
  NoPictures(dunlin::Platform& p, int allowed) : PlatformWrapper(p), allowed_(allowed) {}
  void reset() { listed_ = 0; }
  dunlin::ShareableContent shareableContent() override {
    if (listed_++ < allowed_) return PlatformWrapper::shareableContent();
    return {"no capture", {}};
  }

 private:
  int allowed_, listed_ = 0;
};

double medianOf(std::vector<double> v) { return bench::median(std::move(v)); }

void pictureCost(const std::string& simBin, int runs) {
  bench::Simulator sim(simBin, {"--clock", "virtual"});
  std::unique_ptr<dunlin::Platform> desk = dunlin::connectRemoteDesktop(sim.socket());
  if (!desk) {
    std::printf("dunlin-sim did not start (see %s/sim.err)\n", sim.dir().c_str());
    return;
  }
  NoPictures blind(*desk, 0), beforeOnly(*desk, 1);
  dunlin::State state = dunlin::initialState("send");
  state.captureLockPath = sim.dir() + "/capture.lock";
  const dunlin::Reception r = dunlin::reception(*desk);
  if (!r.msgBox) {
    std::printf("no message region\n");
    return;
  }
  const dunlin::Rect m = r.msgBox->standardized();
  const dunlin::Rect region{m.x - r.frame().minX(), m.y - r.frame().minY(), m.width, m.height};
  std::vector<double> look, with, without, first;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    const bool got = dunlin::lookAtMessages(*desk, state, region).has_value();
    look.push_back(secondsSince(t0) * 1000);
    if (!got) std::printf("no picture of the message region\n");
  }
  const json reply = {{"nick", "tb_小雨点"}, {"text", "好的，马上为您安排发货"}, {"pauseMs", 0}};
  for (int i = 0; i < runs; ++i)
    for (const auto& [p, ms] :
         {std::pair<dunlin::Platform*, std::vector<double>*>{desk.get(), &with},
          {&blind, &without},
          {&beforeOnly, &first}}) {
      beforeOnly.reset();
      dunlin::Context ctx{*p, state, {}};
      auto t0 = Clock::now();
      const json out = dunlin::handle(ctx, "send", reply);
      ms->push_back(secondsSince(t0) * 1000);
      if (out["step"] != "sent") std::printf("send: %s\n", out.dump().c_str());
    }
  std::printf("\nthrough the socket, virtual clock, median of %d\n", runs);
  std::printf("%-52s %8.1f ms\n", "one picture of the message region", medianOf(look));
  std::printf("%-52s %8.1f ms\n", "send, with its two pictures", medianOf(with));
  std::printf("%-52s %8.1f ms\n", "send, with the picture before Return only", medianOf(first));
  std::printf("%-52s %8.1f ms\n", "send, without pictures", medianOf(without));
  report(Figure{"one picture of the message region through the socket", medianOf(look), "ms",
                "a send without pictures", medianOf(without), ""});
  report(Figure{"send through the socket, its picture before Return",
                medianOf(first) - medianOf(without), "ms", "a send without pictures",
                medianOf(without), ""});
  report(Figure{"send through the socket, its two pictures", medianOf(with) - medianOf(without),
                "ms", "a send without pictures", medianOf(without), ""});
}

// Seeded random awkward workbenches: the promises kept over every seed, and
// how many of the runs where one delivery was possible end "sent" within
// 15 s of workbench time.
void randomWorkbenches(int seeds) {
  using namespace dunlin::awkward;
  Broken sum;
  int possible = 0, sentSoon = 0;
  double wall = 0;
  for (int seed = 1; seed <= seeds; ++seed) {
    const Trial t = trial(static_cast<std::uint64_t>(seed));
    const Result r = run(t.c);
    wall += r.wallSeconds;
    const Broken b = broken(r);
    if (b.any())
      std::printf("seed %d: %s delivered %zu\n", seed, r.outcome.dump().c_str(),
                  r.deliveries.size());
    sum += b;
    if (t.oneDeliveryPossible) {
      ++possible;
      if (r.outcome.value("step", "") == "sent" && r.workbenchSeconds <= 15) ++sentSoon;
    }
  }
  const double n = seeds;
  std::printf("\n%d seeded random workbenches, %.1f s of wall time\n", seeds, wall);
  report(Figure{"random workbenches: replies delivered twice", double(sum.doubles), "",
                "seeded runs", n, "<=0"});
  report(Figure{"random workbenches: replies in another conversation",
                double(sum.wrongConversation), "", "seeded runs", n, "<=0"});
  report(Figure{"random workbenches: someone else's text sent", double(sum.foreignText), "",
                "seeded runs", n, "<=0"});
  report(Figure{"random workbenches: false \"sent\"", double(sum.falseSent), "", "seeded runs", n,
                "<=0"});
  report(Figure{"random workbenches: \"delivery\":\"none\" then delivered",
                double(sum.noneThenDelivered), "", "seeded runs", n, "<=0"});
  report(Figure{"random workbenches: one delivery possible, \"sent\" within 15 s",
                possible ? 100.0 * sentSoon / possible : 0, "%", "such runs", double(possible),
                ">=95"});
}

// What the checks before Return cost through the socket: one barrier (the
// selection read, written and read back) and one look at the window, beside
// an ordinary send.
void checkCost(const std::string& simBin, int runs) {
  bench::Simulator sim(simBin, {"--clock", "virtual"});
  std::unique_ptr<dunlin::Platform> desk = dunlin::connectRemoteDesktop(sim.socket());
  if (!desk) return;
  dunlin::State state = dunlin::initialState("send");
  state.captureLockPath = sim.dir() + "/capture.lock";
  const json reply = {{"nick", "tb_小雨点"}, {"text", "好的，马上为您安排发货"}, {"pauseMs", 0}};
  std::vector<double> sendMs, checkMs;
  for (int i = 0; i < runs; ++i) {
    dunlin::Context ctx{*desk, state, {}};
    auto t0 = Clock::now();
    const json out = dunlin::handle(ctx, "send", reply);
    sendMs.push_back(secondsSince(t0) * 1000);
    if (out["step"] != "sent") std::printf("send: %s\n", out.dump().c_str());
    const dunlin::Reception r = dunlin::reception(*desk);
    if (!r.input) return;
    t0 = Clock::now();
    (void)desk->copyAttribute(*r.input, "AXSelectedTextRange");
    desk->setAttribute(
        *r.input, "AXSelectedTextRange",
        dunlin::AxValue{dunlin::AxList{dunlin::AxNumber::whole(0), dunlin::AxNumber::whole(0)}});
    (void)desk->copyAttribute(*r.input, "AXValue");
    (void)desk->copyAttribute(*r.input, "AXSelectedTextRange");
    (void)dunlin::reception(*desk);
    (void)desk->copyAttribute(*r.input, "AXValue");
    (void)desk->copyAttribute(*r.input, "AXEnabled");
    checkMs.push_back(secondsSince(t0) * 1000);
  }
  report(Figure{"send through the socket: the checks and barrier before Return", medianOf(checkMs),
                "ms", "an ordinary send", medianOf(sendMs), "<=100"});
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string dunlin = DUNLIN_BIN;
  const std::string simBin =
      std::filesystem::path(dunlin).parent_path().append("dunlin-sim").string();
  const int seeds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  inProcessTable();
  randomWorkbenches(seeds);
  processTable(dunlin, simBin);
  pictureCost(simBin, runs);
  checkCost(simBin, runs);
  return 0;
}
