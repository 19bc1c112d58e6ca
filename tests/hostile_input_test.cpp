// Hostile input to dunlin's own readers: request lines, ids, image files and
// recognition that would run for minutes. Each is refused or bounded, and the
// reader serves what comes next.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/json_line.h"
#include "base/line_reader.h"
#include "host/serve.h"
#include "vision/image_file.h"
#include "vision/tesseract_recognizer.h"
#include "vision_text_image.h"

namespace dunlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HostileLines, AnOverLongLineIsDroppedAndReadingGoesOn) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string input = "short\n" + std::string(40, 'x') + "\n" + std::string(16, 'y') +
                            "\r\n" + "after\n" + std::string(17, 'z') + "\r\n" + "last" +
                            std::string(30, 'w');  // over-long, without terminator
  std::thread writer([&] {
    // In pieces smaller than the limit, as a slow writer sends them.
    for (std::size_t i = 0; i < input.size(); i += 5)
      ASSERT_GT(::write(fds[1], input.data() + i, std::min<std::size_t>(5, input.size() - i)), 0);
    ::close(fds[1]);
  });
  LineReader reader(fds[0], 16);
  using Got = LineReader::Got;
  const std::pair<Got, std::string> expected[] = {
      {Got::line, "short"}, {Got::tooLong, ""}, {Got::line, std::string(16, 'y')},
      {Got::line, "after"}, {Got::tooLong, ""}, {Got::tooLong, ""},
      {Got::end, ""},
  };
  std::string line;
  for (const auto& [got, text] : expected) {
    SCOPED_TRACE(text);
    EXPECT_EQ(reader.next(line), got);
    EXPECT_EQ(line, text);
  }
  writer.join();
  ::close(fds[0]);
}

// The sanitizers reserve terabytes of address space and end the process on
// an allocation that fails, instead of throwing: there it cannot be tried.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

std::size_t mappedBytes() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) << 10;
  return 0;
}

// In a child: a line far within the reader's limit that the address space
// left cannot hold, then a short one. Exits 0 when the long one is dropped
// as unheld and the short one read after it.
[[noreturn]] void readUnderAddressLimit() {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(2);
  const std::size_t longLine = std::size_t{128} << 20;
  std::thread writer([&] {
    const std::string chunk(1 << 20, 'x');
    for (std::size_t sent = 0; sent < longLine; sent += chunk.size())
      if (::write(fds[1], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
        std::exit(3);
    const std::string rest = "\nnext\n";
    if (::write(fds[1], rest.data(), rest.size()) != static_cast<ssize_t>(rest.size()))
      std::exit(3);
    ::close(fds[1]);
  });
  LineReader reader(fds[0], std::size_t{1} << 30);
  std::string line;
  line.reserve(16);
  rlimit as{};
  if (::getrlimit(RLIMIT_AS, &as) != 0) std::exit(2);
  as.rlim_cur = mappedBytes() + (std::size_t{48} << 20);
  if (::setrlimit(RLIMIT_AS, &as) != 0) std::exit(2);
  using Got = LineReader::Got;
  if (reader.next(line) != Got::unheld || !line.empty()) std::exit(4);
  if (reader.next(line) != Got::line || line != "next") std::exit(5);
  if (reader.next(line) != Got::end) std::exit(6);
  writer.join();
  std::exit(0);
}

TEST(HostileLinesDeathTest, ALineThatMemoryCannotHoldIsDroppedAndReadingGoesOn) {
  if (sanitized) GTEST_SKIP() << "allocation failures end a sanitized process";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(readUnderAddressLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(HostileLines, NumberIdsGoBackAsWritten) {
  const char* const ids[] = {
      "123456789012345678901234567890",  // beyond 64 bits: a double would round it
      "-0",
      "18446744073709551616",
      "-9223372036854775809",
      "1.0",
      "1E+2",
      "0.1000000000000000055511151231257827",
  };
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    const std::string line = std::string(R"({"id" : )") + id + R"( ,"cmd":"c","id":)" + id + "}";
    std::optional<std::string> answer = answerLine(line, [](const std::string&, nlohmann::json) {
      return Outcome{{"ok", true}};
    });
    EXPECT_EQ(answer, std::string(R"({"id":)") + id + R"(,"ok":true})");
  }
  // An escaped key is the same key; a nested "id" is not the request's.
  std::optional<std::string> answer = answerLine(R"({"cmd":"c","params":{"id":5},"\u0069d":-0})",
                                                 [](const std::string&, nlohmann::json) {
                                                   return Outcome{{"ok", true}, {"x", {{"id", 1}}}};
                                                 });
  EXPECT_EQ(answer, R"({"id":-0,"ok":true,"x":{"id":1}})");
  // A number no double holds is refused as unreadable, like any bad line.
  EXPECT_EQ(answerLine(R"({"cmd":"c","id":1e999})",
                       [](const std::string&, nlohmann::json) {
                         return Outcome{{"ok", true}};
                       }),
            std::string(badRequestLine));
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The scans of a progressive JPEG: each SOS segment with the entropy-coded
// data after it, as [begin, end) offsets.
std::vector<std::pair<std::size_t, std::size_t>> scansOf(const Bytes& b) {
  std::vector<std::pair<std::size_t, std::size_t>> scans;
  std::size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xff && b[i + 1] != 0xd9) {
    const std::size_t length = (b[i + 2] << 8) | b[i + 3];
    std::size_t end = i + 2 + length;
    if (b[i + 1] == 0xda) {
      while (end + 1 < b.size() &&
             !(b[end] == 0xff && b[end + 1] != 0 && (b[end + 1] < 0xd0 || b[end + 1] > 0xd7)))
        ++end;
      scans.emplace_back(i, end);
    }
    i = end;
  }
  return scans;
}

TEST(HostileImages, AScanBombIsRefusedAndALegalProgressiveFileStillDecodes) {
  const Bytes legal = readFile(DUNLIN_SOURCE_DIR "/fuzz/seeds/image_file/progressive_grey.jpg");
  ASSERT_TRUE(decodeImage(legal)) << "a legal progressive file decodes";
  const auto scans = scansOf(legal);
  ASSERT_GE(scans.size(), 2u);
  struct Row {
    const char* name;
    std::size_t scan;  // which scan is repeated
    int copies;
  };
  for (const Row& row : {Row{"the first scan twice", 0, 1}, Row{"the first scan 400 times", 0, 400},
                         Row{"a later scan 400 times", scans.size() - 1, 400}}) {
    SCOPED_TRACE(row.name);
    const auto [from, to] = scans[row.scan];
    Bytes bomb(legal.begin(), legal.begin() + static_cast<std::ptrdiff_t>(to));
    for (int i = 0; i < row.copies; ++i)
      bomb.insert(bomb.end(), legal.begin() + static_cast<std::ptrdiff_t>(from),
                  legal.begin() + static_cast<std::ptrdiff_t>(to));
    bomb.insert(bomb.end(), legal.begin() + static_cast<std::ptrdiff_t>(to), legal.end());
    EXPECT_FALSE(decodeImage(bomb));
    EXPECT_TRUE(decodeImage(legal)) << "and the next file decodes";
  }
}

TEST(HostileRecognition, StopsAtItsBoundOrWhenCancelledAndTheEngineReadsOnAfterwards) {
  const Bitmap text =
      dunlin::testing::drawText(600, 200, 2, {{"订单号 123456", 10, 10}, {"已发货", 10, 60}}).image;
  std::unique_ptr<Recognizer> engine = makeTesseractRecognizer();
  auto raised = std::make_shared<std::atomic<bool>>(true);
  struct Row {
    const char* name;
    RecognitionStop stop;
    const char* error;
  };
  const Row rows[] = {
      {"a budget too short for any page",
       {std::chrono::milliseconds(1), nullptr},
       recognitionTimeout},
      {"cancelled: nobody waits any more",
       {std::chrono::milliseconds(0), raised},
       recognitionCancelled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine->stopWhen(row.stop);
    Recognition r = engine->recognize(text, 2);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, row.error);
    EXPECT_TRUE(r.observations.empty()) << "a part of the page is not reported";
    engine->stopWhen({std::chrono::milliseconds(60'000), nullptr});
    Recognition next = engine->recognize(text, 2);
    EXPECT_FALSE(next.error);
    EXPECT_FALSE(next.observations.empty()) << "the same engine reads the next image whole";
  }
}

}  // namespace
}  // namespace dunlin
