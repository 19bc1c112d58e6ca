// open, reception and dismiss through the real binaries: dunlin against a
// running dunlin-sim, in both run modes.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::string simBin = DUNLIN_SIM_BIN;
const std::string dunlinBin = DUNLIN_BIN;
const std::string workbenchOnly =
    std::string(DUNLIN_SOURCE_DIR) + "/tests/scenes/workbench_only.json";

// The outcomes of `requests` sent to one serve worker under a simulator of
// `scene` ("" for the default scene).
std::vector<json> serve(const std::string& scene, const std::vector<json>& requests) {
  std::vector<std::string> argv = {simBin};
  if (!scene.empty()) argv.insert(argv.end(), {"--scene", scene});
  argv.insert(argv.end(), {"--", dunlinBin, "serve"});
  std::string input;
  for (const json& r : requests) input += r.dump() + "\n";
  ProcessResult r = runProcess(argv, input);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<json> out;
  for (const std::string& line : lines(r.out)) out.push_back(json::parse(line));
  return out;
}

json oneShot(const std::string& word, const std::string& input) {
  ProcessResult r = runProcess({simBin, "--", dunlinBin, word}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  EXPECT_EQ(out.size(), 1u) << r.out;
  return out.empty() ? json() : json::parse(out.front());
}

TEST(OperateProcess, OpensAConversationOfTheDefaultSceneByNick) {
  std::vector<json> out =
      serve("", {
                    {{"cmd", "open"}, {"id", 1}, {"params", {{"nick", "Lucas Chen"}}}},
                    {{"cmd", "snapshot"}, {"id", 2}},
                    {{"cmd", "open"}, {"id", 3}, {"params", {{"nick", "Lucas Chen"}}}},
                });
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], json({{"id", 1}, {"ok", true}, {"step", "opened"}, {"keys", 2}}));
  EXPECT_EQ(out[1]["header"], "Lucas Chen") << out[1].dump();
  EXPECT_EQ(out[2], json({{"id", 3}, {"ok", true}, {"step", "already"}}));

  EXPECT_EQ(oneShot("open", R"({"nick":"jenny0912"})"),
            json({{"ok", true}, {"step", "opened"}, {"keys", 5}}));
}

TEST(OperateProcess, OpensTheReceptionWindowFromTheWorkbench) {
  std::vector<json> out = serve(workbenchOnly, {
                                                   {{"cmd", "reception"}, {"id", 1}},
                                                   {{"cmd", "status"}, {"id", 2}},
                                                   {{"cmd", "reception"}, {"id", 3}},
                                                   {{"cmd", "focus"}, {"id", 4}},
                                               });
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], json({{"id", 1}, {"ok", true}, {"step", "opened"}}));
  EXPECT_EQ(out[1]["reception"], true) << out[1].dump();
  EXPECT_EQ(out[2], json({{"id", 3}, {"ok", true}, {"step", "already"}}));
  EXPECT_EQ(out[3], json({{"id", 4}, {"ok", true}, {"step", "focused"}}));
}

TEST(OperateProcess, DismissesTheDefaultScenesNotice) {
  std::vector<json> out =
      serve("", {
                    {{"cmd", "dismiss"}, {"id", 1}, {"params", {{"kind", "notice"}}}},
                    {{"cmd", "dismiss"}, {"id", 2}, {"params", {{"kind", "notice"}}}},
                    {{"cmd", "dismiss"}, {"id", 3}, {"params", {{"kind", "restore"}}}},
                });
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], json({{"id", 1}, {"ok", true}, {"step", "closed"}}));
  EXPECT_EQ(out[1], json({{"id", 2}, {"ok", true}, {"step", "no-notice"}}));
  EXPECT_EQ(out[2], json({{"id", 3}, {"ok", true}, {"step", "no-sheet"}}));

  EXPECT_EQ(oneShot("dismiss", R"({"kind":"notice"})"), json({{"ok", true}, {"step", "closed"}}));
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
