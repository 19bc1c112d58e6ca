// "send" against seeded random awkward workbenches (tests/support/
// send_property.h): whatever the workbench does, at most one delivery, never
// into another conversation, never someone else's text, never "sent" without
// a delivery, never "delivery":"none" followed by one.
#include <gtest/gtest.h>

#include "tests/support/send_property.h"

namespace dunlin::awkward {
namespace {

TEST(SendProperty, EverySeedKeepsThePromises) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Trial t = trial(seed);
    const Result r = run(t.c);
    const Broken b = broken(r);
    EXPECT_FALSE(b.any()) << "seed " << seed << ": " << r.outcome.dump() << " delivered "
                          << json(r.deliveries).dump() << " scene " << t.c.scene.dump();
    EXPECT_TRUE(r.outcome.contains("delivery")) << r.outcome.dump();
  }
}

}  // namespace
}  // namespace dunlin::awkward
