// The idle time of the session and the owners of floating windows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "access_support.h"
#include "desktop/keys.h"
#include "desktop/probes.h"

namespace dunlin::testing {
namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// A desktop whose idle time is whatever the test says.
class IdleDesktop : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  double idle = 0;
  double secondsSinceLastInput() override { return idle; }
};

TEST(Probes, IdleSecondsTruncatedAndAlwaysInRange) {
  const std::pair<double, std::int64_t> rows[] = {
      {59.9, 59},
      {0, 0},
      {0.999, 0},
      {1, 1},
      {-0.5, 0},
      {-1, 0},
      {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), int64Max},
      {-std::numeric_limits<double>::infinity(), 0},
      {1e300, int64Max},
      {9223372036854775808.0, int64Max},             // 2^63
      {9223372036854774784.0, 9223372036854774784},  // the largest double below it
      {std::numeric_limits<double>::denorm_min(), 0},
  };
  auto d = simDesktop(json::object());
  IdleDesktop idle(*d);
  for (auto [seconds, whole] : rows) {
    SCOPED_TRACE(seconds);
    idle.idle = seconds;
    EXPECT_EQ(idleSeconds(idle), whole);
  }
}

TEST(Probes, IdleSecondsFollowTheSessionClock) {
  auto d = simDesktop({{"idleSeconds", 59.9}});
  EXPECT_EQ(idleSeconds(*d), 59);
  sleepMs(*d, 200);
  EXPECT_EQ(idleSeconds(*d), 60);
}

TEST(Probes, FloatingOwnersDistinctInFrontToBackOrder) {
  auto w = [](json layer, json owner) {
    json e = json::object();
    if (!layer.is_discarded()) e["kCGWindowLayer"] = layer;
    if (!owner.is_discarded()) e["kCGWindowOwnerName"] = owner;
    return e;
  };
  const json missing = json::value_t::discarded;
  struct Row {
    const char* name;
    json list;
    std::vector<std::string> owners;
  };
  const Row rows[] = {
      {"two of one app and one of another",
       {w(3, "便签"), w(25, "输入法"), w(3, "便签"), w(0, "Finder")},
       {"便签", "输入法"}},
      {"first seen decides the order", {w(8, "乙"), w(3, "甲"), w(8, "乙")}, {"乙", "甲"}},
      {"normal and negative layers never count", {w(0, "甲"), w(-20, "乙"), w(-1, "丙")}, {}},
      {"owner missing, empty or not text",
       {w(3, missing), w(3, ""), w(3, 5), w(3, nullptr), w(3, "丁")},
       {"丁"}},
      {"layer missing or not an integer",
       {w(missing, "甲"), w("3", "乙"), w(2.5, "丙"), w(true, "丁"), w(nullptr, "戊")},
       {}},
      {"a whole fraction reads as an integer", {w(2.0, "甲")}, {"甲"}},
      {"a layer beyond 64 bits is still above 0",
       {w(18446744073709551615u, "甲"), w(1e300, "乙"), w(-1e300, "丙")},
       {"甲", "乙"}},
      {"no list", nullptr, {}},
      {"not a list", {{"kCGWindowLayer", 3}, {"kCGWindowOwnerName", "甲"}}, {}},
      {"a list holding something else", {w(3, "甲"), "window"}, {}},
      {"an empty list", json::array(), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop({{"windowList", row.list}});
    EXPECT_EQ(floatingOwners(*d), row.owners);
  }
}

TEST(Probes, FloatingOwnersOfTheDefaultDesktop) {
  auto d = simDesktop(sim::defaultScene());
  EXPECT_EQ(floatingOwners(*d), (std::vector<std::string>{"便签"}));
}

}  // namespace
}  // namespace dunlin::testing
