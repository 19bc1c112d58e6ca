// Under a memory limit the engine's libraries crash as they load a model
// (their allocations are not all checked): an engine refuses to load
// without room for it, and says so.
#include "vision/memory_headroom.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "vision/tesseract_recognizer.h"
#include "vision_text_image.h"

using namespace dunlin;

namespace {

std::size_t mappedBytes() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) << 10;
  return 0;
}

// In a child: limits the address space to what is mapped and `room` more.
void limitTo(std::size_t room) {
  const rlimit r{mappedBytes() + room, RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &r) != 0) std::exit(2);
}

[[noreturn]] void measureUnderLimit() {
  limitTo(64u << 20);
  std::optional<std::string> shortOf = memoryShortOf(128u << 20);
  if (!shortOf || shortOf->rfind("not enough memory: ", 0) != 0) std::exit(3);
  if (memoryShortOf(1u << 20)) std::exit(4);
  std::exit(0);
}

[[noreturn]] void recogniseUnderLimit() {
  const Bitmap text = dunlin::testing::drawText(200, 50, 2, {{"你好", 10, 10}}).image;
  std::unique_ptr<Recognizer> engine = makeTesseractRecognizer();
  limitTo(engineMemoryNeed / 2);
  Recognition r = engine->recognize(text, 2);
  if (!r.error || r.error->rfind("text recognition unavailable: not enough memory: ", 0) != 0)
    std::exit(3);
  std::exit(0);
}

// The address and thread sanitizers map memory of their own as the process
// runs and end it when a mapping fails: under a limit the child may end in
// the sanitizer before anything of the engine is tried.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

}  // namespace

TEST(MemoryHeadroomDeathTest, NoLimitLeavesRoom) {
  rlimit as{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &as), 0);
  if (as.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "run under an address-space limit";
  EXPECT_EQ(memoryShortOf(std::size_t(1) << 40), std::nullopt);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(measureUnderLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryHeadroomDeathTest, AnEngineWithoutRoomSaysSoInsteadOfCrashing) {
  if (sanitized) GTEST_SKIP() << "the sanitizer's own mappings fail first under the limit";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(recogniseUnderLimit(), ::testing::ExitedWithCode(0), "");
}
