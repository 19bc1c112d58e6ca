// The test program's entry: gtest's, and then a wait for engines that tests
// started loading ahead of their captures. Returning from main while one
// still loads would run the engine library on under the static destructors
// of the process's end.
#include <gtest/gtest.h>

#include <chrono>

#include "vision/recognizer_pool.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  dunlin::RecognizerPool::awaitPrestarts(std::chrono::seconds(60));
  return failed;
}
