// The token map a tree read keeps what it met in: what a node-based map
// would hold, through growth, the token 0 and tokens that share a slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "seam/token_map.h"

namespace dunlin {
namespace {

TEST(TokenMap, HoldsWhatAMapOfNodesHolds) {
  struct Row {
    const char* name;
    std::vector<std::uint64_t> keys;
  };
  std::vector<std::uint64_t> sequential, spread, colliding;
  std::mt19937_64 random(7);
  for (std::uint64_t i = 0; i < 5000; ++i) {
    sequential.push_back(i % 3000 + 1);  // some twice
    spread.push_back(random() % 4000);   // 0 among them
    colliding.push_back(i << 58 | 1);    // the same few high bits, many alike
  }
  const Row rows[] = {{"sequential", sequential},
                      {"random with 0", spread},
                      {"alike", colliding},
                      {"0 alone", {0, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TokenMap<int> map;
    TokenSet set;
    std::unordered_map<std::uint64_t, int> reference;
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      const std::uint64_t k = row.keys[i];
      const bool fresh = reference.emplace(k, static_cast<int>(i)).second;
      auto [value, put] = map.emplace(k, static_cast<int>(i));
      ASSERT_EQ(put, fresh);
      ASSERT_EQ(*value, reference.at(k)) << "the first value stays";
      ASSERT_EQ(set.insert(k), fresh);
    }
    EXPECT_EQ(map.size(), reference.size());
    EXPECT_EQ(set.size(), reference.size());
    for (const auto& [k, v] : reference) {
      ASSERT_NE(map.find(k), nullptr);
      EXPECT_EQ(*map.find(k), v);
      EXPECT_TRUE(set.contains(k));
    }
    std::size_t seen = 0;
    map.forEach([&](std::uint64_t k, int v) {
      ++seen;
      EXPECT_EQ(reference.at(k), v);
    });
    EXPECT_EQ(seen, reference.size());
    for (std::uint64_t absent : {std::uint64_t{4001}, std::uint64_t{1} << 63}) {
      if (reference.count(absent)) continue;
      EXPECT_EQ(map.find(absent), nullptr);
      EXPECT_FALSE(set.contains(absent));
    }
    map[row.keys.front()] = -1;
    EXPECT_EQ(*map.find(row.keys.front()), -1);
  }
}

}  // namespace
}  // namespace dunlin
