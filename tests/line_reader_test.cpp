// Lines of standard input, with and without a length limit.
#include "host/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace dunlin {
namespace {

// One result of the reader: in the expected rows a line over the limit has empty text and tooLong
// set, which tells it from a line that is really empty.
struct Line {
  std::string text;
  bool tooLong;
  bool operator==(const Line&) const = default;
};

// Every line a reader gives when standard input holds `input`.
std::vector<Line> readAll(const std::string& input, std::size_t maxBytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // The reader takes no descriptor, so the pipe is put in place of standard input; the original is
  // kept here and put back at the end.
  int saved = ::dup(STDIN_FILENO);
  ::dup2(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  // A pipe holds a limited number of bytes, so writing the 200000-byte inputs before reading would
  // block for good. Closing the write end gives the reader its end of input.
  std::thread writer([&] {
    for (std::size_t done = 0; done < input.size();) {
      ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  LineReader reader(maxBytes);
  std::vector<Line> out;
  // tooLong is asked right after each next, while it still speaks of that line.
  for (std::string line; reader.next(line);) out.push_back({line, reader.tooLong()});
  writer.join();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  return out;
}

TEST(LineReader, SplitsAtLineFeedsAndDropsOnlyLinesOverTheLimit) {
  const std::size_t none = std::numeric_limits<std::size_t>::max();
  const std::string big(200000, 'x');  // several reads long
  struct Row {
    const char* name;
    std::string input;
    std::size_t max;
    std::vector<Line> lines;
  };
  // With a limit of 4, "abcd" is kept and "abcde" dropped, and the reader goes on with the line
  // that follows.
  const Row rows[] = {
      {"LF, CR LF and a last line without terminator",
       "a\nbb\r\n\nccc",
       none,
       {{"a", false}, {"bb", false}, {"", false}, {"ccc", false}}},
      {"nothing after the last terminator", "a\n", none, {{"a", false}}},
      {"a long line without a limit", big + "\nz", none, {{big, false}, {"z", false}}},
      {"at, over and under the limit",
       "abcd\nabcde\nab\r\n" + big + "\nq",
       4,
       {{"abcd", false}, {"", true}, {"ab", false}, {"", true}, {"q", false}}},
      {"an over-long last line", "ok\n" + big, 10, {{"ok", false}, {"", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(readAll(row.input, row.max), row.lines);
  }
}

}  // namespace
}  // namespace dunlin
