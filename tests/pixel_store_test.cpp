// The pixels kept between captures: a later capture of the same size or
// smaller gets the very buffer back, only the largest is kept, and small
// pictures are left to the heap.
#include <gtest/gtest.h>

#include "seam/pixel_store.h"

namespace dunlin::testing {
namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

TEST(PixelStore, TheLargestBufferGivenBackServesTheNextCaptureThatFits) {
  (void)reusedPixels(64 * MB);  // whatever an earlier test left is taken out
  std::vector<std::uint8_t> big = reusedPixels(38 * MB);
  std::vector<std::uint8_t> small = reusedPixels(8 * MB);
  ASSERT_EQ(big.size(), 38 * MB);
  const std::uint8_t* bigData = big.data();
  keepPixels(std::move(big));
  keepPixels(std::move(small));  // smaller than the one kept: freed

  std::vector<std::uint8_t> again = reusedPixels(20 * MB);
  EXPECT_EQ(again.data(), bigData);
  EXPECT_EQ(again.size(), 20 * MB);
  EXPECT_NE(reusedPixels(20 * MB).data(), bigData) << "one buffer went to two captures";

  keepPixels(std::move(again));
  EXPECT_NE(reusedPixels(39 * MB).data(), bigData) << "a buffer too small was handed out";
  keepPixels(std::vector<std::uint8_t>(MB / 2));
  std::vector<std::uint8_t> none = reusedPixels(MB / 4);
  EXPECT_EQ(none.size(), MB / 4);
}

}  // namespace
}  // namespace dunlin::testing
