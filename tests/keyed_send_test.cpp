// "send" with a key, in-process on the awkward workbenches' virtual clock: a
// bot that sends again after every outcome but "sent" gets at most one
// delivery per key, and one whenever the workbench could deliver it; a
// journal left by a process killed between two steps is picked up without a
// second delivery.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "awkward_cases.h"
#include "journal/journal.h"
#include "support/keyed.h"

namespace dunlin::keyed {
namespace {

using awkward::defaultWith;
using awkward::Faulty;

const std::string nick = "tb_小雨点";
const json keyedHi = {{"nick", nick}, {"text", "你好"}, {"key", "reply-1"}, {"pauseMs", 500}};

struct Row {
  const char* name;
  json scene;
  std::function<void(Faulty&)> plan;
  std::size_t deliveries;  // what a workbench like this lets through at best
};

TEST(KeyedSend, RetriesOnAwkwardWorkbenchesDeliverAtMostOnce) {
  const json lagging = [] {
    json s = defaultWith({{"knobs", {{"loseReturns", 1}}}});
    s["apps"][0]["lag"] = 0.5;
    return s;
  }();
  const std::vector<Row> rows = {
      {"an ordinary workbench", defaultWith(), nullptr, 1},
      {"a lost Return", defaultWith({{"knobs", {{"loseReturns", 1}}}}), nullptr, 1},
      {"two lost Returns", defaultWith({{"knobs", {{"loseReturns", 2}}}}), nullptr, 1},
      {"three lost Returns", defaultWith({{"knobs", {{"loseReturns", 3}}}}), nullptr, 1},
      {"a late take: the box empties 9 s after Return", defaultWith({{"delays", {{"send", 9.0}}}}),
       [](Faulty& f) { f.at(1.0, awkward::showsReply("你好")); }, 1},
      {"taken at once, confirmed 9 s later",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}}}, {"delays", {{"confirm", 9.0}}}}),
       nullptr, 1},
      {"a 9 s stall right after Return", defaultWith(),
       [](Faulty& f) { f.stallAfterReturn(0.15, 9.0); }, 1},
      {"a stall at the final look", defaultWith(), [](Faulty& f) { f.stallAfterReturn(1.0, 3.0); },
       1},
      {"a lagging workbench and a lost Return", lagging, nullptr, 1},
      {"a lost Return, then a 5 s stall", defaultWith({{"knobs", {{"loseReturns", 1}}}}),
       [](Faulty& f) { f.stallAfterReturn(0.15, 5.0); }, 1},
      {"a lost Return on a lagging workbench, then a 9 s stall", lagging,
       [](Faulty& f) { f.stallAfterReturn(0.15, 9.0); }, 1},
      {"the server refuses every reply",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}, {"deliveryFails", true}}}}), nullptr,
       0},
      {"the box kept, the server never confirms",
       defaultWith({{"knobs", {{"sendModel", "confirmFirst"}, {"deliveryFails", true}}}}), nullptr,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempJournal journal;
    Bench b(row.scene, journal.path(), row.plan);
    const std::vector<json> outcomes = retryUntilSent(b, keyedHi, 5);
    const std::vector<std::string> got = b.deliveries();
    EXPECT_EQ(got.size(), row.deliveries) << ::testing::PrintToString(outcomes);
    if (outcomes.back().value("step", "") == "sent") {
      EXPECT_EQ(got.size(), 1u) << "sent only for a reply the buyer received";
    }
  }
}

TEST(KeyedSend, AConfirmedKeyIsAnsweredFromTheJournalPressingNothing) {
  TempJournal journal;
  Bench b(defaultWith(), journal.path());
  EXPECT_EQ(b.run("send", keyedHi),
            json::parse(R"({"delivery":"confirmed","ok":true,"step":"sent","tries":1})"));
  const std::size_t events = b.sim->control({{"op", "events"}})["events"].size();
  EXPECT_EQ(
      b.run("send", keyedHi),
      json::parse(R"({"delivery":"confirmed","ok":true,"replayed":true,"step":"sent","tries":1})"));
  EXPECT_EQ(b.sim->control({{"op", "events"}})["events"].size(), events)
      << "no write, no key, no press";

  json other = keyedHi;
  other["text"] = "你好呀";
  EXPECT_EQ(b.run("send", other),
            json::parse(R"({"delivery":"none","ok":false,"step":"key-reused"})"));
  other = keyedHi;
  other["nick"] = "快乐的橙子";
  EXPECT_EQ(b.run("send", other),
            json::parse(R"({"delivery":"none","ok":false,"step":"key-reused"})"));
  EXPECT_EQ(b.sim->control({{"op", "events"}})["events"].size(), events);
  EXPECT_EQ(b.deliveries(), std::vector<std::string>{nick + " 你好"});
}

TEST(KeyedSend, BadKeysAreRefusedBeforeAnythingIsDone) {
  TempJournal journal;
  Bench b(defaultWith(), journal.path());
  for (const json& key : {json(""), json(7), json(std::string(257, 'k')), json::array()}) {
    SCOPED_TRACE(key.dump().substr(0, 20));
    json params = keyedHi;
    params["key"] = key;
    EXPECT_EQ(b.run("send", params),
              json::parse(R"({"delivery":"none","ok":false,"step":"bad-params"})"));
  }
  // A key that reads like SQL is only ever a value.
  json params = keyedHi;
  params["key"] = "x'); DROP TABLE sends; --";
  EXPECT_EQ(b.run("send", params).value("step", ""), "sent");
  EXPECT_EQ(b.run("send", params).value("replayed", false), true);
  EXPECT_TRUE(b.returns().size() == 1);
}

// What a process killed between two steps leaves in the journal, made by
// hand, and what the retry with the same key then does.
TEST(KeyedSend, ARetryAfterAKillPicksUpTheJournalsState) {
  struct Kill {
    const char* name;
    std::vector<const char*> states;  // committed before the kill
    bool replyInBox;                  // the text stood in the box at the kill
    bool replyShown;                  // the workbench had sent it
    std::size_t returnsAfter;         // Returns the retry presses
    // Virtual seconds until its first Return: after a press, the settling
    // time (10 s from the press, as the wall clock tells) comes first.
    double firstReturnAfter;
  };
  const std::vector<Kill> kills = {
      {"after the claim", {}, false, false, 1, 0.5},
      {"after the write", {sendstate::written}, true, false, 1, 0.5},
      {"after Return, the reply sent", {sendstate::written, sendstate::pressed}, false, true, 0, 0},
      {"after Return, the Return lost",
       {sendstate::written, sendstate::pressed},
       false,
       false,
       1,
       9.0},
  };
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.name);
    TempJournal journal;
    {
      std::unique_ptr<Journal> j = Journal::open(journal.path());
      j->claim("reply-1", nick, "你好");
      for (const char* s : k.states) j->record("reply-1", s);
    }
    const auto recorded = std::chrono::steady_clock::now();
    json scene = defaultWith();
    json& win = scene["apps"][0]["windows"][0];
    if (k.replyInBox) win["input"] = "你好";
    if (k.replyShown)
      win["conversations"][0]["messages"].push_back({{"from", "seller"}, {"text", "你好"}});
    Bench b(scene, journal.path());
    const json out = b.run("send", keyedHi);
    // The settling time runs on the wall clock from the press the journal
    // holds: what of it passed before the retry looked (a slowed build takes
    // its time to get there, and to read the window) is not waited again on
    // the workbench's clock.
    const bool pressed = std::find(k.states.begin(), k.states.end(),
                                   std::string_view(sendstate::pressed)) != k.states.end();
    const double passed =
        pressed ? std::chrono::duration<double>(std::chrono::steady_clock::now() - recorded).count()
                : 0;
    EXPECT_EQ(out.value("step", ""), "sent") << out;
    EXPECT_EQ(out.value("replayed", false), k.returnsAfter == 0) << out;
    const std::vector<double> returns = b.returns();
    ASSERT_EQ(returns.size(), k.returnsAfter);
    if (!returns.empty()) {
      EXPECT_GE(returns[0], k.firstReturnAfter - passed);
    }
    EXPECT_EQ(b.deliveries().size(), k.replyShown ? 0u : 1u) << "the shown one counts already";
    std::unique_ptr<Journal> j = Journal::open(journal.path());
    EXPECT_EQ(j->find("reply-1")->state, sendstate::confirmed);
  }
}

TEST(KeyedSend, AReplyThatCannotBeToldIsNeverSentAgain) {
  // Return pressed, then no picture of the message region: nothing tells.
  TempJournal journal;
  {
    std::unique_ptr<Journal> j = Journal::open(journal.path());
    j->claim("reply-1", nick, "你好");
    j->record("reply-1", sendstate::pressed);
  }
  Bench b(defaultWith(json::object(), {{"capture", {{"error", "无法截图"}}}}), journal.path());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(b.run("send", keyedHi),
              json::parse(R"({"delivery":"unknown","ok":false,"reason":"not-verified",
                "replayed":true,"seen":"no-picture","step":"send-unconfirmed","tries":1})"));
  EXPECT_TRUE(b.returns().empty());
  EXPECT_TRUE(b.deliveries().empty());
}

TEST(KeyedSend, WithoutAKeyTheJournalIsNotTouched) {
  TempJournal journal;
  Bench b(defaultWith(), journal.path() + ".absent/journal.sqlite");
  EXPECT_EQ(b.run("send", {{"nick", nick}, {"text", "你好"}, {"pauseMs", 0}}),
            json::parse(R"({"delivery":"confirmed","ok":true,"step":"sent","tries":1})"));
  EXPECT_FALSE(std::filesystem::exists(journal.path() + ".absent"));
  // A null key is no key.
  EXPECT_EQ(b.run("send", {{"nick", nick}, {"text", "再见"}, {"key", nullptr}}).value("step", ""),
            "sent");
  EXPECT_FALSE(std::filesystem::exists(journal.path() + ".absent"));
}

}  // namespace
}  // namespace dunlin::keyed
