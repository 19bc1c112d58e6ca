#include "base/params.h"

#include <gtest/gtest.h>

#include <limits>

namespace dunlin {
namespace {

using nlohmann::json;

TEST(IntegerParam, AcceptsWholeNumbersOnlyAndNeverWraps) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
  struct Row {
    const char* name;
    const char* params;
    std::optional<std::int64_t> want;
  };
  const Row rows[] = {
      {"integer", R"({"v":1500})", 1500},
      {"negative", R"({"v":-5})", -5},
      {"whole fraction form", R"({"v":1500.0})", 1500},
      {"fraction", R"({"v":1500.5})", std::nullopt},
      {"string", R"({"v":"1500"})", std::nullopt},
      {"boolean", R"({"v":true})", std::nullopt},
      {"null", R"({"v":null})", std::nullopt},
      {"missing", R"({})", std::nullopt},
      {"unsigned beyond the signed range", R"({"v":18446744073709551615})", top},
      {"beyond every integer type", R"({"v":1e300})", top},
      {"far below", R"({"v":-1e300})", bottom},
      {"params not an object", R"([1])", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(integerParam(json::parse(row.params), "v"), row.want);
  }
}

TEST(Params, WrongTypesCountAsMissing) {
  json p = json::parse(R"({"s":"x","n":2.5,"b":false,"l":["a","b"],"mixed":["a",1],"str":"a"})");
  EXPECT_EQ(stringParam(p, "s"), "x");
  EXPECT_EQ(stringParam(p, "n"), std::nullopt);
  EXPECT_EQ(numberParam(p, "n"), 2.5);
  EXPECT_EQ(numberParam(p, "b"), std::nullopt);
  EXPECT_EQ(numberParam(p, "s"), std::nullopt);
  EXPECT_EQ(stringListParam(p, "l"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(stringListParam(p, "mixed").empty());
  EXPECT_TRUE(stringListParam(p, "str").empty());
  EXPECT_TRUE(stringListParam(p, "missing").empty());
}

}  // namespace
}  // namespace dunlin
