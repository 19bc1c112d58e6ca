// The awkward workbenches of tests/awkward_cases.h against "send", "open" and
// "dismiss": the outcome, the replies the buyers received, the box and the
// conversations' drafts afterwards.
#include <gtest/gtest.h>

#include "awkward_cases.h"

namespace dunlin::awkward {
namespace {

TEST(AwkwardWorkbench, EveryCase) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Result r = run(c);
    if (c.lockBusySeconds == 0) {
      // A serve worker gives the same outcome and leaves the same behind.
      SCOPED_TRACE("serve");
      const Result s = run(c, true);
      EXPECT_EQ(s.outcome, c.outcome);
      EXPECT_EQ(s.deliveries, c.deliveries);
      EXPECT_EQ(s.inputAfter, c.inputAfter);
    }
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.deliveries, c.deliveries);
    EXPECT_EQ(r.inputAfter, c.inputAfter);
    EXPECT_EQ(r.draftsAfter, c.draftsAfter);
    // "sent" only for a reply that reached the buyer, once.
    if (r.outcome.value("step", "") == "sent") {
      EXPECT_EQ(r.deliveries.size(), 1u);
    }
  }
}

TEST(AwkwardWorkbench, NoSecondReturnOnceTheReplyShows) {
  for (const Case& c : cases()) {
    if (c.name.find("slow workbench") == std::string::npos &&
        c.name.find("never empties") == std::string::npos)
      continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c).returns.size(), 1u);
  }
}

}  // namespace
}  // namespace dunlin::awkward
