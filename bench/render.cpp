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
#include "figure.h"

using namespace dunlin;
using namespace dunlin::sim;

namespace {

using Clock = std::chrono::steady_clock;

// The double representation keeps fractions of a millisecond, which a cast to whole milliseconds
// would drop.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values (of 40 samples, index 20); no samples give 0.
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
  // Rows are 64 points high from y = 44, so the twelfth starts at 748 and runs 12 points past the
  // window's bottom edge.
  for (int i = 0; i < 12; ++i) {
    double y = 44 + i * 64;
    fill({0, y, 260, 64}, i == 2 ? 0xdbeafe : 0xffffff);
    text(nicks[i], {64, y + 10, 140, 20}, 14, 0x222222, i == 2);
    text("10:4" + std::to_string(i % 10), {210, y + 12, 44, 16}, 11, 0x999999);
    text("请问什么时候发货？Any update on my order?", {64, y + 36, 186, 18}, 12, 0x888888);
    // No two pictures in the window share a number: 100 to 111 here, 3 and 6 among the bubbles, 77
    // on the product card.
    d.items.emplace_back(DrawPicture{{12, y + 12, 40, 40}, static_cast<std::uint32_t>(100 + i)});
  }
  fill({260, 44, 680, 48}, 0xffffff);
  text("Alice Wang", {280, 58, 300, 22}, 16, 0x111111, true);
  fill({800, 56, 120, 26}, 0x1a73e8, 4);
  text("转发当前用户", {812, 60, 100, 20}, 13, 0xffffff);
  const char* said[] = {"您好，在吗？", "这款连衣裙有M码吗？",
                        "Can you ship to Shanghai by Friday?", "好的，谢谢", "颜色和图片一样吗？"};
  double y = 110;
  // Bubbles take 44 points and pictures 162. From 110, y reaches 242 at the first picture (i = 3),
  // 404 after it, 492 at the second (i = 6) and 654 after that. A picture's continue passes over
  // the height check, so one more bubble follows at 654 before the loop ends at i = 7.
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
  // The 28.0 makes y a double; an int computed at run time would be a narrowing conversion inside
  // the braces.
  for (int i = 0; i < 8; ++i) text(facts[i], {956, 300 + i * 28.0, 228, 20}, 12, 0x555555);
  return d;
}

// The same window with only the items of one kind.
template <typename Kind>
Drawing only(const Drawing& d) {
  // Keeping the full size means each partial render still pays for a whole image, so the three
  // partial times are not expected to add up to the time of the full window.
  Drawing out{d.width, d.height, {}};
  for (const DrawItem& item : d.items)
    if (std::holds_alternative<Kind>(item)) out.items.push_back(item);
  return out;
}

double medianRender(const Drawing& d, double scale, int n) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    auto start = Clock::now();
    // The result lives until the end of the iteration, after the clock is read, so freeing its
    // image is not timed.
    Rendered r = render(d, scale);
    times.push_back(ms(Clock::now() - start));
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0 and is raised to 1, so every median has a sample and the
  // per-render division below never divides by zero.
  int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const double scale = 2;
  Drawing d = receptionWindow();
  std::size_t lines = only<DrawText>(d).items.size();

  // This has to be the first render in the process; any earlier one would take the loading cost
  // out of the cold figure.
  auto start = Clock::now();
  Rendered first = render(d, scale);
  double cold = ms(Clock::now() - start);

  double whole = medianRender(d, scale, n);
  double fills = medianRender(only<DrawFill>(d), scale, n);
  double texts = medianRender(only<DrawText>(d), scale, n);
  double pictures = medianRender(only<DrawPicture>(d), scale, n);
  double scale1 = medianRender(d, 1, n);

  // The floor: one pass writing the same number of bytes into memory already
  // touched, one copying them, and one allocating and touching fresh pages
  // (as every render does for its image).
  std::vector<double> writes, copies, fresh;
  std::size_t bytes = first.image.rgba.size();
  // Filling both buffers here touches their pages before the timed passes.
  std::vector<std::uint8_t> buffer(bytes, 1), copy(bytes, 2);
  for (int i = 0; i < n; ++i) {
    start = Clock::now();
    // Alternates 0xff and 0xfe, so a copy left over from the previous round would fail the
    // comparison below.
    std::memset(buffer.data(), 0xff - i % 2, bytes);
    writes.push_back(ms(Clock::now() - start));
    start = Clock::now();
    std::memcpy(copy.data(), buffer.data(), bytes);
    copies.push_back(ms(Clock::now() - start));
    start = Clock::now();
    Bitmap touched(first.image.width, first.image.height);
    fresh.push_back(ms(Clock::now() - start));
    // Reading a byte of each result also gives the timed writes a visible use, so the optimizer
    // cannot simply drop them.
    if (copy[bytes / 2] != buffer[bytes / 2] || touched.rgba[bytes / 2] != 0) return 1;
  }

  // Four threads at once, each with its own font machinery.
  const int threads = 4;
  std::vector<std::thread> pool;
  start = Clock::now();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // Each result is discarded at once, so unlike in medianRender its freeing is timed.
      for (int i = 0; i < n; ++i) render(d, scale);
    });
  for (auto& t : pool) t.join();
  // Wall time over all renders, thread start-up included: with n = 40, 800 ms would give 800 / 160
  // = 5 ms. This is a mean of throughput, not the time one render takes.
  double parallel = ms(Clock::now() - start) / (threads * n);

  std::printf("window 1200x800 points at scale %.0f: %dx%d pixels, %zu lines of text, %zu items\n",
              scale, first.image.width, first.image.height, lines, d.items.size());
  std::printf("%-36s%8.2f ms\n", "render, first call (fonts loading):", cold);
  // The temporary string lasts until printf returns, so its c_str() stays valid for the call.
  std::printf("%-36s%8.2f ms\n", ("render, median of " + std::to_string(n) + ":").c_str(), whole);
  std::printf("%-36s%8.2f ms\n", "  fills only:", fills);
  std::printf("%-36s%8.2f ms\n", "  text only:", texts);
  std::printf("%-36s%8.2f ms\n", "  pictures only:", pictures);
  std::printf("%-36s%8.2f ms\n", "render at scale 1:", scale1);
  std::printf("%-36s%8.2f ms\n",
              ("render, " + std::to_string(threads) + " threads, per render:").c_str(), parallel);
  std::printf("%-36s%8.2f ms\n", "floor: memset of the image's bytes:", median(writes));
  std::printf("%-36s%8.2f ms\n", "floor: memcpy of the image's bytes:", median(copies));
  std::printf("%-36s%8.2f ms\n", "floor: a fresh zeroed Bitmap:", median(fresh));
  std::printf("%-36s%8zu\n", "truth lines reported:", first.truth.size());
  dunlin::bench::report({"render a 1200x800-point window at scale 2, median", whole, "ms",
                         "a fresh zeroed bitmap of its size", median(fresh), "<50"});
  return 0;
}
