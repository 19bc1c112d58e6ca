// The tool's own words (help, version) and unknown parameters, one-shot.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/dispatch.h"
#include "host/version.h"
#include "support/process.h"

namespace dunlin {
namespace {

using nlohmann::json;
using testing::runProcess;

// Points at a socket path that should not exist, so the outcomes below need no simulator running.
const std::map<std::string, std::string> noDesktop = {{"DUNLIN_DESKTOP", "/nonexistent/sock"}};

TEST(Usage, HelpWordsPrintTheUsageOnStandardOutput) {
  std::string first;
  for (const char* word : {"--help", "-h", "help"}) {
    SCOPED_TRACE(word);
    auto r = runProcess({DUNLIN_BIN, word}, "", noDesktop);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // rfind from position 0 can match only at the start, so nothing may be printed before the
    // usage.
    EXPECT_EQ(r.out.rfind("usage: dunlin", 0), 0u) << r.out;
    for (const CommandEntry& e : commandTable())
      EXPECT_NE(r.out.find("\n  " + std::string(e.word)), std::string::npos) << e.word;
    if (first.empty()) first = r.out;
    EXPECT_EQ(r.out, first);
  }
}

TEST(Usage, VersionIsOneJsonLine) {
  auto r = runProcess({DUNLIN_BIN, "--version"}, "", noDesktop);
  EXPECT_EQ(r.status, 0);
  // The keys stand in alphabetical order, as nlohmann::json writes them by default. The raw string
  // stops inside the version's value, and the last piece closes it.
  EXPECT_EQ(r.out,
            R"({"name":"dunlin","ok":true,"version":")" + std::string(toolVersion) + "\"}\n");
}

TEST(Usage, OtherWordsKeepTheirOutcomes) {
  // Words are matched exactly: another case, missing dashes or a trailing space makes an unknown
  // command.
  for (const char* word : {"-v", "--Help", "HELP", "version", "--help "}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(runProcess({DUNLIN_BIN, word}, "", noDesktop).out,
              "{\"ok\":false,\"step\":\"unknown-command\"}\n");
  }
}

TEST(Usage, OneShotOutcomesListUnknownParameters) {
  struct Row {
    const char* word;
    const char* input;
    const char* line;
  };
  // Names that differ only in case, pausems and Nick, are listed whether the command stops at its
  // parameters (send has no text) or later, with no desktop to use (open).
  const Row rows[] = {
      {"send", R"({"nick":"x","pausems":5})",
       R"({"delivery":"none","ok":false,"step":"bad-params","unknownParams":["pausems"]})"},
      {"send", R"({"nick":"x"})", R"({"delivery":"none","ok":false,"step":"bad-params"})"},
      {"open", R"({"nick":"x","Nick":"y"})",
       R"({"ok":false,"step":"no-ax-permission","unknownParams":["Nick"]})"},
      // Commands without parameters never read standard input.
      {"focus", R"({"x":1})", R"({"ok":false,"step":"no-ax-permission"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word + std::string(" ") + row.input);
    // The whole output is compared, so a second line would fail too.
    EXPECT_EQ(runProcess({DUNLIN_BIN, row.word}, row.input, noDesktop).out,
              row.line + std::string("\n"));
  }
}

}  // namespace
}  // namespace dunlin
