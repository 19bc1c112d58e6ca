// Keyed sends of real dunlin processes against a real dunlin-sim: a worker
// killed (SIGKILL) after the write, after Return and after the confirmation,
// each followed by a retry with the same key, and two processes sending one
// key at once. Never a second delivery, never a confirmed state lost.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "journal/journal.h"
#include "sim/desktop.h"
#include "support/child.h"
#include "support/process.h"
#include "support/serial.h"
#include "support/sim_session.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::string dunlinBin = DUNLIN_BIN;
const std::string nick = "tb_小雨点";

// A journal that cannot be opened or read at this moment counts as no entry. The kill loop below
// polls this while the worker is using the same file, so a passing JournalError means "not there
// yet" and the poll goes on instead of ending the test.
std::optional<JournalEntry> entryOf(const std::string& journal, const std::string& key) {
  try {
    return Journal::open(journal)->find(key);
  } catch (const JournalError&) {
    return std::nullopt;
  }
}

// Sends as the simulator logged them, once it has had time to send late ones.
std::size_t deliveries(SimSession& sim) {
  // Counting at once could miss a delivery that arrives late, and a duplicate would then pass
  // unseen.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return sim.events("sent").size();
}

TEST(KeyedSendProcess, AWorkerKilledBetweenTwoStepsIsRetriedWithoutASecondDelivery) {
  SerialSection serial;
  using Reached = std::function<bool(SimSession&, const std::string& journal)>;
  const json params = {
      {"nick", nick}, {"text", "您好，已为您发货"}, {"key", "k-1"}, {"pauseMs", 800}};
  // Each row pairs a name with a test for the moment to kill. The first two read the simulator's
  // event log, for the reply's text set as AXValue and for key code 36 going down. The last reads
  // the journal, since the confirmed state is the worker's own record.
  const std::vector<std::pair<const char*, Reached>> kills = {
      {"after the write",
       [&](SimSession& sim, const std::string&) {
         for (const json& e : sim.events("set"))
           if (e["name"] == "AXValue" && e["value"] == params["text"]) return true;
         return false;
       }},
      {"after Return",
       [](SimSession& sim, const std::string&) {
         for (const json& e : sim.events("key"))
           if (e["code"] == 36 && e["down"] == true) return true;
         return false;
       }},
      {"after the confirmation",
       [](SimSession&, const std::string& journal) {
         std::optional<JournalEntry> e = entryOf(journal, "k-1");
         return e && e->state == sendstate::confirmed;
       }},
  };
  for (const auto& [name, reached] : kills) {
    SCOPED_TRACE(name);
    SimSession sim(sim::defaultScene());
    const std::string journal = sim.file("journal.sqlite");
    std::map<std::string, std::string> env = sim.env();
    env["DUNLIN_JOURNAL"] = journal;
    {
      Child worker({dunlinBin, "serve"}, env);
      worker.send(json{{"cmd", "send"}, {"id", 1}, {"params", params}}.dump());
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool hit = false;
      // Polling every 5 ms keeps the kill close to the step just seen. The assignment inside the
      // condition leaves in hit whether the step was reached or the 30 seconds ran out.
      while (!(hit = reached(sim, journal)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(hit);
      ::kill(worker.pid(), SIGKILL);
      // The worker must be gone before the journal is read and the retry starts, or both could
      // meet a process that is still ending.
      worker.wait();
    }
    const std::optional<JournalEntry> before = entryOf(journal, "k-1");
    ASSERT_TRUE(before);
    // Taken from the journal after the kill, not from the row's name: the worker may have gone on
    // between the poll that saw the step and the signal. The replay is therefore required exactly
    // when a confirmed state was really on disk.
    const bool wasConfirmed = before->state == sendstate::confirmed;

    ProcessResult r = runProcess({dunlinBin, "send"}, params.dump(), env, 90);
    const json out = json::parse(r.out, nullptr, false);
    EXPECT_EQ(out.value("step", ""), "sent") << r.out;
    if (wasConfirmed) {
      EXPECT_EQ(out.value("replayed", false), true) << "a confirmed state is never lost";
    }
    EXPECT_EQ(deliveries(sim), 1u);
    EXPECT_EQ(entryOf(journal, "k-1")->state, sendstate::confirmed);
    // Text that the killed worker had written but not sent must not be left in the input box after
    // the retry.
    EXPECT_EQ(sim.control({{"op", "state"}})["state"]["apps"][0]["windows"][0]["input"], "");
  }
}

TEST(KeyedSendProcess, TwoProcessesWithOneKeyDeliverOnce) {
  SerialSection serial;
  SimSession sim(sim::defaultScene());
  std::map<std::string, std::string> env = sim.env();
  env["DUNLIN_JOURNAL"] = sim.file("journal.sqlite");
  const json params = {
      {"nick", nick}, {"text", "好的，马上为您处理"}, {"key", "same"}, {"pauseMs", 500}};
  // Each thread fills its own result, and both are read only after the joins, so no lock is
  // needed.
  ProcessResult a, b;
  std::thread first([&] { a = runProcess({dunlinBin, "send"}, params.dump(), env, 90); });
  std::thread second([&] { b = runProcess({dunlinBin, "send"}, params.dump(), env, 90); });
  first.join();
  second.join();
  const json oa = json::parse(a.out, nullptr, false), ob = json::parse(b.out, nullptr, false);
  EXPECT_EQ(oa.value("step", ""), "sent") << a.out;
  EXPECT_EQ(ob.value("step", ""), "sent") << b.out;
  // The two booleans add up as integers: 0 would mean that both claim to have sent, 2 that neither
  // does.
  EXPECT_EQ(oa.value("replayed", false) + ob.value("replayed", false), 1)
      << "one sent, the other answered from the journal: " << a.out << " " << b.out;
  EXPECT_EQ(deliveries(sim), 1u);
  EXPECT_EQ(sim.events("key").size(), 2u) << "one Return, down and up";
}

}  // namespace
}  // namespace dunlin::testing

#endif
