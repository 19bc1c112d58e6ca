// The example bot, as a user runs it: dunlin serve against dunlin-sim with the
// default scene; every reply reaches the right conversation exactly once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "support/process.h"

namespace dunlin {
namespace {

using nlohmann::json;

TEST(ExampleBot, AnswersEachConversationOnceInTheRightPlace) {
  const std::string script = std::string(DUNLIN_SOURCE_DIR) + "/examples/bot.py";
  const std::string sim = DUNLIN_SIM_BIN;
  // The bot's report first, then the simulator's event log on the last line.
  auto r = testing::runProcess(
      {sim, "--", "/bin/sh", "-c",
       "python3 \"$0\" --dunlin \"$1\" --max 3 --pause-ms 100 && echo && \"$2\" ctl --socket "
       "\"$DUNLIN_DESKTOP\" '{\"op\":\"events\"}'",
       script, DUNLIN_BIN, sim},
      "", {}, 240);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> out = testing::lines(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_NE(r.out.find("answered 3 of 3 conversations"), std::string::npos) << r.out;

  json log = json::parse(out.back());
  std::map<std::string, int> sentTo;
  for (const json& e : log.at("events"))
    if (e.value("type", "") == "sent") {
      ++sentTo[e.value("nick", "")];
      EXPECT_NE(r.out.find(e.value("text", "")), std::string::npos)
          << "the bot did not report sending " << e.dump();
    }
  ASSERT_EQ(sentTo.size(), 3u) << log.dump();
  for (const auto& [nick, count] : sentTo) {
    SCOPED_TRACE(nick);
    EXPECT_EQ(count, 1);
    EXPECT_NE(r.out.find("  " + nick), std::string::npos);  // where the bot said it replied
  }
}

}  // namespace
}  // namespace dunlin
