// Rendering one reception-sized window: milliseconds per render at scale 2,
// beside the cost of merely writing and copying a buffer of the same size.
//
//   build/bench/bench_render [renders]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drawing.h"

using namespace dunlin;
using namespace dunlin::sim;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A reception window laid out the way the workbench shows one: a list of
// twelve conversations, a header, bubbles on both sides, pictures and a
// product card, the input box and a side panel. About sixty lines of text.
Drawing receptionWindow() {
  Drawing d{1200, 800, {}};
  auto fill = [&](Rect r, std::uint32_t rgb, double radius = 0) {
    d.items.emplace_back(DrawFill{r, rgb, radius});
  };
  auto text = [&](std::string s, Rect r, double size, std::uint32_t rgb, bool bold = false) {
    d.items.emplace_back(DrawText{std::move(s), r, size, rgb, bold});
  };
  fill({0, 0, 1200, 800}, 0xf4f5f7);
  fill({0, 0, 1200, 44}, 0x2b2f36);
  text("店铺旗舰店", {16, 12, 160, 20}, 14, 0xffffff, true);
  text("在线", {1120, 14, 60, 18}, 12, 0x7ed321);
  const char* nicks[] = {"小鹿同学", "tb_8812345",   "Alice Wang", "快乐的买家",
                         "晴天娃娃", "john_smith",   "阿里买家01", "星星点灯",
                         "Mia Chen", "风一样的男子", "买买买2023", "Lucy"};
  for (int i = 0; i < 12; ++i) {
    double y = 44 + i * 64;
    fill({0, y, 260, 64}, i == 2 ? 0xdbeafe : 0xffffff);
    text(nicks[i], {64, y + 10, 140, 20}, 14, 0x222222, i == 2);
    text("10:4" + std::to_string(i % 10), {210, y + 12, 44, 16}, 11, 0x999999);
    text("请问什么时候发货？Any update on my order?", {64, y + 36, 186, 18}, 12, 0x888888);
    d.items.emplace_back(DrawPicture{{12, y + 12, 40, 40}, static_cast<std::uint32_t>(100 + i)});
  }
  fill({260, 44, 680, 48}, 0xffffff);
  text("Alice Wang", {280, 58, 300, 22}, 16, 0x111111, true);
  fill({800, 56, 120, 26}, 0x1a73e8, 4);
  text("转发当前用户", {812, 60, 100, 20}, 13, 0xffffff);
  const char* said[] = {"您好，在吗？", "这款连衣裙有M码吗？",
                        "Can you ship to Shanghai by Friday?", "好的，谢谢", "颜色和图片一样吗？"};
  double y = 110;
  for (int i = 0; i < 10; ++i) {
    bool seller = i % 2 == 1;
    double x = seller ? 600 : 280;
    if (i == 3 || i == 6) {
      d.items.emplace_back(DrawPicture{{x, y, 150, 150}, static_cast<std::uint32_t>(i)});
      y += 162;
      continue;
    }
    fill({x, y, 320, 34}, seller ? 0xcce4ff : 0xffffff, 8);
    text(seller ? "亲，有的，今天下单明天发货哦" : said[i % 5], {x + 12, y + 8, 296, 20}, 14,
         0x333333);
    y += 44;
    if (y > 600) break;
  }
  fill({260, 620, 680, 180}, 0xffffff);
  text("亲，已为您备注加急，请放心～", {276, 636, 640, 22}, 14, 0x222222);
  fill({940, 44, 260, 756}, 0xffffff);
  d.items.emplace_back(DrawPicture{{956, 60, 228, 160}, 77});
  text("夏季新款碎花连衣裙 雪纺 收腰显瘦", {956, 230, 228, 20}, 13, 0x222222);
  text("¥ 199.00", {956, 256, 120, 22}, 16, 0xff5000, true);
  const char* facts[] = {
      "订单号 2023110812345678", "状态：已付款", "收货人：王女士", "地址：上海市浦东新区",
      "物流：顺丰速运",          "备注：无",     "会员等级：V3",   "累计消费：¥2,345.00"};
  for (int i = 0; i < 8; ++i) text(facts[i], {956, 300 + i * 28.0, 228, 20}, 12, 0x555555);
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const double scale = 2;
  Drawing d = receptionWindow();
  int texts = 0;
  for (const DrawItem& item : d.items) texts += std::holds_alternative<DrawText>(item);

  auto start = Clock::now();
  Rendered first = render(d, scale);
  double cold = ms(Clock::now() - start);

  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    start = Clock::now();
    Rendered r = render(d, scale);
    times.push_back(ms(Clock::now() - start));
  }

  // The floor: allocate and write the same buffer once, and copy it once.
  std::vector<double> writes, copies;
  std::size_t bytes = first.image.rgba.size();
  for (int i = 0; i < n; ++i) {
    start = Clock::now();
    std::vector<std::uint8_t> buffer(bytes);
    std::memset(buffer.data(), 0xff, bytes);
    writes.push_back(ms(Clock::now() - start));
    start = Clock::now();
    std::vector<std::uint8_t> copy(buffer);
    copies.push_back(ms(Clock::now() - start));
    if (copy[bytes / 2] != 0xff) return 1;
  }

  // Four threads at once, each with its own font machinery.
  const int threads = 4;
  std::vector<std::thread> pool;
  start = Clock::now();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i = 0; i < n; ++i) render(d, scale);
    });
  for (auto& t : pool) t.join();
  double parallel = ms(Clock::now() - start) / (threads * n);

  std::printf("window 1200x800 points at scale %.0f: %dx%d pixels, %d lines of text, %zu items\n",
              scale, first.image.width, first.image.height, texts, d.items.size());
  std::printf("render, first call (fonts loading): %8.2f ms\n", cold);
  std::printf("render, median of %d:               %8.2f ms\n", n, median(times));
  std::printf("render, %d threads, per render:      %8.2f ms\n", threads, parallel);
  std::printf("floor: allocate + fill the buffer:  %8.2f ms\n", median(writes));
  std::printf("floor: copy the buffer:             %8.2f ms\n", median(copies));
  std::printf("truth lines reported:               %8zu\n", first.truth.size());
  return 0;
}
