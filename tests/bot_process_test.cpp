// The example bot, as a user runs it: dunlin serve against dunlin-sim with the
// default scene; every reply reaches the right conversation exactly once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>

#include "support/keyed.h"
#include "support/process.h"

namespace dunlin {
namespace {

using nlohmann::json;

// The conversations of the default scene whose last message is the buyer's:
// the ones a bot must answer.
std::set<std::string> needingAnswer() {
  std::ifstream in(std::string(DUNLIN_SOURCE_DIR) + "/sim/scenes/default.json");
  json scene = json::parse(in);
  std::set<std::string> nicks;
  for (const json& w : scene.at("apps").at(0).at("windows"))
    for (const json& c : w.value("conversations", json::array()))
      if (!c.value("messages", json::array()).empty() &&
          c["messages"].back().value("from", "") == "buyer")
        nicks.insert(c.value("nick", ""));
  return nicks;
}

TEST(ExampleBot, AnswersExactlyTheConversationsThatNeedIt) {
  const std::string script = std::string(DUNLIN_SOURCE_DIR) + "/examples/bot.py";
  const std::string sim = DUNLIN_SIM_BIN;
  const keyed::TempJournal journal;  // its keyed sends, kept apart from the user's
  // The bot's report first, then the simulator's event log on the last line.
  auto r = testing::runProcess(
      {sim, "--", "/bin/sh", "-c",
       "python3 \"$0\" --dunlin \"$1\" --pause-ms 100 --wait-ms 500 && echo && \"$2\" ctl "
       "--socket \"$DUNLIN_DESKTOP\" '{\"op\":\"events\"}'",
       script, DUNLIN_BIN, sim},
      "", {{"DUNLIN_JOURNAL", journal.path()}}, 400);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> out = testing::lines(r.out);
  ASSERT_FALSE(out.empty());

  const std::set<std::string> needed = needingAnswer();
  ASSERT_GE(needed.size(), 4u);  // the scene holds both kinds
  EXPECT_NE(r.out.find("answered " + std::to_string(needed.size()) + " conversations\n"),
            std::string::npos)
      << r.out;

  json log = json::parse(out.back());
  std::map<std::string, int> sentTo;
  for (const json& e : log.at("events"))
    if (e.value("type", "") == "sent") {
      ++sentTo[e.value("nick", "")];
      EXPECT_NE(r.out.find(e.value("text", "")), std::string::npos)
          << "the bot did not report sending " << e.dump();
    }
  std::set<std::string> answered;
  for (const auto& [nick, count] : sentTo) {
    SCOPED_TRACE(nick);
    EXPECT_EQ(count, 1);
    answered.insert(nick);
  }
  EXPECT_EQ(answered, needed) << r.out;
}
}  // namespace
}  // namespace dunlin
