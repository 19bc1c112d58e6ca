// Hostile input to the dunlin binary itself: serve lines beyond the limit or
// with ids no number type holds, and standard streams closed at start. Each
// gets its refusal and the worker answers the next request.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/line_reader.h"
#include "commands/capture_lock.h"
#include "commands/state.h"
#include "support/process.h"
#include "support/serial.h"

namespace dunlin {
namespace {

using testing::lines;
using testing::runProcess;

const std::map<std::string, std::string> noDesktop = {{"DUNLIN_DESKTOP", "/nonexistent/sock"}};
const std::string bad = R"({"ok":false,"step":"bad-request"})";

TEST(HostileServe, EachLineGetsItsAnswerAndTheWorkerReadsOn) {
  struct Row {
    std::string line;
    std::string answer;  // "" when only the id is checked
    std::string id;      // the id as it must come back
  };
  const Row rows[] = {
      {"{\"cmd\":\"status\",\"id\":\"" + std::string(maxServeLineBytes, 'x') + "\"}", bad, ""},
      {R"({"cmd":"status","id":123456789012345678901234567890})", "",
       "123456789012345678901234567890"},
      {R"({"cmd":"status","id":1e999})", bad, ""},
      {R"({"cmd":"nope","id":-0})", R"({"id":-0,"ok":false,"step":"unknown-command"})", ""},
      {std::string(maxServeLineBytes + 10, ' '), bad, ""},  // blank, but too long to look at
      {R"({"cmd":"status","id":7})", "", "7"},
  };
  std::string input;
  for (const Row& row : rows) input += row.line + "\n";
  auto r = runProcess({DUNLIN_BIN, "serve"}, input, noDesktop, 120);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), std::size(rows));
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    if (!rows[i].answer.empty()) {
      EXPECT_EQ(out[i], rows[i].answer);
    }
    if (!rows[i].id.empty()) {
      EXPECT_NE(out[i].find("\"id\":" + rows[i].id + ","), std::string::npos) << out[i];
    }
  }
}

TEST(HostileStart, ClosedStandardStreamsAreNeverTakenByFilesOpenedLater) {
  testing::SerialSection turn;  // the capture lock must be free for the worker
  const std::string lockPath = captureLockPathForUser();
  const int probe = tryCaptureLock(lockPath);
  if (probe < 0) GTEST_SKIP() << "another process of this user holds the capture lock";
  releaseCaptureLock(probe);
  auto lockBytes = [&] {
    struct stat st {};
    return ::stat(lockPath.c_str(), &st) == 0 ? st.st_size : -1;
  };
  ASSERT_EQ(lockBytes(), 0);
  struct Row {
    const char* closes;
    std::size_t answers;  // lines that reach the test's standard output
  };
  const Row rows[] = {
      {"1>&-", 0},  // else the worker's lock takes descriptor 1 and its answers land in it
      {"2>&-", 2},
      {"0<&-", 0},  // no input: the worker ends at once
      {"0<&- 1>&- 2>&-", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.closes);
    const std::string script = std::string("exec ") + row.closes + "; exec " DUNLIN_BIN " serve";
    auto r =
        runProcess({"/bin/sh", "-c", script},
                   "{\"cmd\":\"status\",\"id\":1}\n{\"cmd\":\"status\",\"id\":2}\n", noDesktop, 30);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.out).size(), row.answers);
    EXPECT_EQ(lockBytes(), 0) << "nothing was written into the capture lock";
  }
}

}  // namespace
}  // namespace dunlin
