// The real dunlin binary, one-shot and serve, with no desktop behind it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/capture_lock.h"
#include "commands/state.h"
#include "support/child.h"
#include "support/process.h"
#include "support/serial.h"

namespace dunlin {
namespace {

using nlohmann::json;
using testing::Child;
using testing::lines;
using testing::runProcess;

// No simulator answers at this socket, so the binary sees no desktop.
const std::map<std::string, std::string> noDesktop = {{"DUNLIN_DESKTOP", "/nonexistent/sock"}};
const char* const noDesktopStatus =
    R"({"axTrusted":false,"desktopUnreachable":"\/nonexistent\/sock","ok":true,"running":false,"screenLocked":false,"screenTrusted":false})";

// A desktop that does not answer is not a refused permission: every command
// that reads the window says where the desktop was looked for, and nothing
// goes to standard error.
TEST(OneShot, ADesktopThatDoesNotAnswerIsSaidSo) {
  for (const char* word : {"snapshot", "send", "open", "wait", "focus", "dismiss"}) {
    SCOPED_TRACE(word);
    const std::string input = std::string(word) == "send"      ? R"({"nick":"a","text":"b"})"
                              : std::string(word) == "open"    ? R"({"nick":"a"})"
                              : std::string(word) == "dismiss" ? R"({"kind":"notice"})"
                                                               : "{}";
    auto r = runProcess({DUNLIN_BIN, word}, input, noDesktop);
    // A send also says that nothing reached the buyer.
    const std::string delivery = std::string(word) == "send" ? R"("delivery":"none",)" : "";
    EXPECT_EQ(r.out,
              R"({)" + delivery +
                  R"("desktop":"\/nonexistent\/sock","ok":false,"step":"desktop-unreachable"})"
                  "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(OneShot, CommandWordsFromTheArguments) {
  struct Row {
    std::vector<std::string> args;
    std::string line;
  };
  const Row rows[] = {
      {{}, noDesktopStatus},
      {{"status", "ignored", "args"}, noDesktopStatus},
      {{"Serve"}, R"({"ok":false,"step":"unknown-command"})"},
      {{" serve"}, R"({"ok":false,"step":"unknown-command"})"},
      {{""}, R"({"ok":false,"step":"unknown-command"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    std::vector<std::string> argv = {DUNLIN_BIN};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    auto r = runProcess(argv, "{not json", noDesktop);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, row.line + "\n");
  }
}

TEST(Serve, AnswersInOrderWithIdsAndSurvivesBadInput) {
  std::string input;
  input += "{\"cmd\":\"status\",\"id\":1}\r\n";        // CR LF
  input += "   \t\n";                                  // blank: no answer
  input += std::string("\x00\xff\xfe garbage\n", 12);  // binary
  input += "{\"cmd\":\"nope\",\"id\":\"a/b\"}\n";
  input += "{\"cmd\":\"x\",\"id\":" + std::string(50000, '[') + "\n";  // deep: refused
  input += "{\"cmd\":\"status\",\"id\":{\"pad\":\"" + std::string(50 << 20, 'x') + "\"}}\n";
  input += "{\"cmd\":\"ask-permissions\",\"id\":null}";  // no terminator
  auto r = runProcess({DUNLIN_BIN, "serve", "extra"}, input, noDesktop, 120);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(json::parse(out[0])["id"], 1);
  EXPECT_EQ(out[1], R"({"ok":false,"step":"bad-request"})");
  EXPECT_EQ(out[2], R"({"id":"a\/b","ok":false,"step":"unknown-command"})");
  EXPECT_EQ(out[3], R"({"ok":false,"step":"bad-request"})");
  EXPECT_EQ(json::parse(out[4])["id"]["pad"].get<std::string>().size(), 50u << 20);
  EXPECT_EQ(out[5], R"({"axTrusted":false,"id":null,"ok":true,"screenTrusted":false})");
}

TEST(Serve, EachAnswerIsWrittenBeforeTheNextLineIsRead) {
  Child serve({DUNLIN_BIN, "serve"}, noDesktop);
  for (int i = 0; i < 50; ++i) {
    auto line = serve.ask(R"({"cmd":"status","id":)" + std::to_string(i) + "}");
    ASSERT_TRUE(line);
    EXPECT_EQ(json::parse(*line)["id"], i);
  }
  EXPECT_EQ(serve.finish(), 0);
}

TEST(Serve, EndsWhenNobodyReadsItsOutput) {
  // head takes one line and leaves; the worker's next write must end it.
  auto r =
      runProcess({"/bin/sh", "-c", "yes '{\"cmd\":\"status\"}' | " DUNLIN_BIN " serve | head -n 1"},
                 "", noDesktop, 30);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines(r.out).size(), 1u);
}

TEST(Serve, HoldsTheCaptureLockForItsLife) {
  testing::SerialSection turn;  // no other test's worker holds the lock meanwhile
  std::string lockPath = captureLockPathForUser();
  int probe = tryCaptureLock(lockPath);
  if (probe < 0) GTEST_SKIP() << "another process of this user holds the capture lock";
  releaseCaptureLock(probe);

  Child first({DUNLIN_BIN, "serve"}, noDesktop);
  ASSERT_TRUE(first.ask(R"({"cmd":"status"})"));  // it has started and taken the lock
  EXPECT_EQ(tryCaptureLock(lockPath), -1);
  Child second({DUNLIN_BIN, "serve"}, noDesktop);
  ASSERT_TRUE(second.ask(R"({"cmd":"status"})"));  // starts all the same
  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(second.finish(), 0);
  int after = tryCaptureLock(lockPath);
  EXPECT_GE(after, 0);
  releaseCaptureLock(after);
}

}  // namespace
}  // namespace dunlin
