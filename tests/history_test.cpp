// "history" against the simulated workbench, in-process on the virtual
// clock: what it reads against the simulator's truth of the whole
// conversation, where it leaves the view, and what stops it early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/desktop.h"
#include "support/command_scenario.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

// What the workbench was asked to do: presses and actions, writes, keys.
std::vector<std::string> acts(Scenario& s) {
  std::vector<std::string> out;
  for (const char* type : {"press", "set", "key"})
    for (const json& e : s.events(type)) out.push_back(e.dump());
  return out;
}

TEST(History, BadParametersMoveNothing) {
  const json rows[] = {
      {{"limit", 0}},           {{"limit", 501}},         {{"limit", 2.5}}, {{"limit", "10"}},
      {{"limit", true}},        {{"nick", ""}},           {{"nick", 5}},    {{"timeoutMs", -1}},
      {{"timeoutMs", "30000"}}, {{"timeoutMs", nullptr}},
  };
  for (const json& params : rows) {
    SCOPED_TRACE(params.dump());
    Scenario s(sim::defaultScene());
    const json out = s.run("history", params);
    EXPECT_EQ(out["ok"], false);
    EXPECT_EQ(out["step"], "bad-params");
    EXPECT_TRUE(out.contains("error"));
    EXPECT_EQ(acts(s), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace dunlin::testing
