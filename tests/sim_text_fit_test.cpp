// Line breaking and cutting of the simulated workbench's texts.
#include <gtest/gtest.h>

#include "text_fit.h"

namespace dunlin::sim {
namespace {

TEST(SimTextFit, WrapsAtSpacesOrBetweenCharacters) {
  struct Row {
    const char* name;
    std::string text;
    double maxWidth;  // at 10 points
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"fits", "你好", 100, {"你好"}},
      {"Chinese breaks anywhere", "一二三四五六七", 30, {"一二三", "四五六", "七"}},
      {"English breaks at a space", "ship to Shanghai", 70, {"ship to", "Shanghai"}},
      {"a word longer than the line", "abcdefghijkl", 30, {"abcde", "fghijk", "l"}},
      {"line breaks always break", "第一行\n\n第三行", 100, {"第一行", "", "第三行"}},
      {"empty", "", 100, {""}},
      {"a character wider than the line stays whole", "好", 3, {"好"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> lines = wrapText(row.text, 10, row.maxWidth);
    EXPECT_EQ(lines, row.lines);
    if (row.maxWidth >= 10) {  // room for any one character
      for (const std::string& l : lines) EXPECT_LE(textWidth(l, 10), row.maxWidth) << l;
    }
  }
}

TEST(SimTextFit, CutsWithAnEllipsisOnlyWhatDoesNotFit) {
  EXPECT_EQ(ellipsize("你好", 10, 20), "你好");
  std::string cut = ellipsize("亲，退货地址已经发到您的订单留言里啦", 10, 60);
  EXPECT_EQ(cut, "亲，退货地…");
  EXPECT_LE(textWidth(cut, 10), 60);
  EXPECT_EQ(ellipsize("abc", 10, 1), "…");
  EXPECT_EQ(ellipsize("ab\xff\xfe", 10, 1000), "ab\xff\xfe") << "bytes kept as they are";
}

}  // namespace
}  // namespace dunlin::sim
