// The test program's entry: gtest's, and then a wait for engines that tests
// started loading ahead of their captures, and for captures and readings
// that outlived their callers' waits (a slowed tree abandons some). Returning
// from main while one still runs would run the engine library on under the
// static destructors of the process's end, and leave what it loads to the
// leak checker.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vision/bounded_reading.h"
#include "vision/capture_thread.h"
#include "vision/recognizer_pool.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  dunlin::RecognizerPool::awaitPrestarts(std::chrono::seconds(60));
  while ((dunlin::capturesAtWork() > 0 || dunlin::strayReadings() > 0) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return failed;
}
