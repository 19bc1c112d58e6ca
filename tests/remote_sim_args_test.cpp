// The command line of dunlin-sim.
#include <gtest/gtest.h>

#include "sim/server_args.h"

namespace dunlin::sim {
namespace {

using Mode = SimArgs::Mode;
using Args = std::vector<std::string>;

// Feeds argument lists to parseSimArgs and checks the ParsedArgs it returns: an accepted line has
// args set, while a refused one leaves args empty and carries a message in error. Tables of rows
// drive the checks, one for accepted lines, one for refusals and one for the choice of clock. The
// words after "--" are compared as a plain list.
TEST(SimArgs, AcceptedCommandLines) {
  struct Row {
    const char* name;
    Args argv;
    Mode mode;
    // Compared as optionals, so {} in a row demands that the option stay unset; an empty string
    // would not match.
    std::optional<std::string> scene, socket;
    std::optional<int> readyFd;
    Args command;
    std::string request;
  };
  const Row rows[] = {
      {"nothing: the embedded scene at the default socket", {}, Mode::listen, {}, {}, {}, {}, ""},
      {"every option, both spellings",
       {"--scene", "s.json", "--socket=/tmp/x.sock", "--ready-fd", "3"},
       Mode::listen,
       "s.json",
       "/tmp/x.sock",
       3,
       {},
       ""},
      {"run a command",
       {"--scene=s.json", "--", "dunlin", "serve"},
       Mode::runUnder,
       "s.json",
       {},
       {},
       {"dunlin", "serve"},
       ""},
      {"the command keeps its own options",
       {"--", "sh", "-c", "--scene x"},
       Mode::runUnder,
       {},
       {},
       {},
       {"sh", "-c", "--scene x"},
       ""},
      {"control",
       {"ctl", "{\"op\":\"events\"}"},
       Mode::control,
       {},
       {},
       {},
       {},
       "{\"op\":\"events\"}"},
      {"control at a socket",
       {"ctl", "--socket", "/s", "{}"},
       Mode::control,
       {},
       "/s",
       {},
       {},
       "{}"},
      {"help", {"--scene", "x", "--help"}, Mode::help, "x", {}, {}, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ParsedArgs p = parseSimArgs(row.argv);
    // Fatal, since the checks below dereference p.args; a refused row therefore ends the test and
    // later rows do not run.
    ASSERT_TRUE(p.args) << p.error;
    EXPECT_EQ(p.args->mode, row.mode);
    EXPECT_EQ(p.args->scene, row.scene);
    EXPECT_EQ(p.args->socket, row.socket);
    EXPECT_EQ(p.args->readyFd, row.readyFd);
    EXPECT_EQ(p.args->command, row.command);
    EXPECT_EQ(p.args->request, row.request);
  }
}

TEST(SimArgs, RefusedCommandLinesSayWhy) {
  struct Row {
    Args argv;
    const char* says;
  };
  const Row rows[] = {
      {{"--scene"}, "--scene needs a value"},
      {{"--scene="}, "--scene needs a file"},
      {{"--socket", ""}, "--socket needs a path"},
      {{"--ready-fd", "three"}, "descriptor number"},
      {{"--ready-fd", "-1"}, "descriptor number"},
      {{"--ready-fd", "3x"}, "descriptor number"},
      {{"--"}, "needs a command"},
      {{"--verbose"}, "unexpected argument \"--verbose\""},
      {{"serve"}, "unexpected argument \"serve\""},
      {{"--socket", "/s", "--", "cmd"}, "private socket"},
      {{"--ready-fd", "3", "--", "cmd"}, "private socket"},
      {{"ctl"}, "needs a JSON request"},
      {{"ctl", "{}", "{}"}, "unexpected argument"},
      {{"ctl", "--scene", "x", "{}"}, "unexpected argument \"--scene\""},
  };
  for (const Row& row : rows) {
    std::string joined;
    // Brackets keep empty arguments visible in the trace: {"--socket", ""} shows as [--socket][].
    for (const auto& a : row.argv) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    ParsedArgs p = parseSimArgs(row.argv);
    EXPECT_FALSE(p.args);
    // Looks for a fragment, so the wording around it may change without breaking the row.
    EXPECT_NE(p.error.find(row.says), std::string::npos) << p.error;
  }
}

}  // namespace
}  // namespace dunlin::sim

namespace dunlin::sim {
namespace {

TEST(SimArgs, TheClockIsRealUnlessAskedForTheVirtualOne) {
  // The bool is the expected virtualClock. The empty first row pins the default, and the last
  // shows that --clock, unlike --socket, may go with a command after "--".
  const std::pair<Args, bool> accepted[] = {
      {{}, false},
      {{"--clock", "virtual"}, true},
      {{"--clock=real"}, false},
      {{"--clock", "virtual", "--", "dunlin", "send"}, true},
  };
  for (const auto& [argv, isVirtual] : accepted) {
    ParsedArgs p = parseSimArgs(argv);
    ASSERT_TRUE(p.args) << p.error;
    // The argument count (0, 2, 1 or 4) differs from row to row, so printing it tells which one
    // failed.
    EXPECT_EQ(p.args->virtualClock, isVirtual) << argv.size();
  }
  ParsedArgs fast = parseSimArgs({"--clock", "fast"});
  EXPECT_FALSE(fast.args);
  EXPECT_EQ(fast.error, "--clock is \"virtual\" or \"real\", not \"fast\"");
}

}  // namespace
}  // namespace dunlin::sim
