// A reception window drawn from known text: a conversation list, a message
// history with grey timestamps and bubbles, and a side panel with an order.
// Recognition is scored against its ground truth.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vision_text_image.h"

namespace dunlin::testing {

struct ChatScene {
  TextPicture picture;                  // the whole window
  std::map<std::string, Rect> regions;  // "list", "msgs", "side", window points
};

// Everything is laid out in window points. The scale goes only to drawText, so the text and the
// regions are the same at every scale.
inline ChatScene chatScene(double scale) {
  constexpr double width = 1200, height = 800;
  // The panels fill the 1200 point width side by side (250 + 650 + 300). The history ends at y 620
  // while its neighbours run to 800, so white page shows beneath it.
  const Rect list{0, 60, 250, 740}, msgs{250, 60, 650, 560}, side{900, 60, 300, 740};
  std::vector<TextItem> items;
  const char* nicks[][3] = {
      {"小鱼儿的店", "请问这款有现货吗", "14:32"},
      {"tb8812345_88", "好的，谢谢老板", "14:05"},
      {"阳光明媚2019", "已经付款了，麻烦尽快发货", "昨天"},
      {"快乐每一天", "[图片]", "昨天"},
      {"jenny_shop", "这个尺码偏大还是偏小", "周一"},
      {"木子李", "收到了，质量很好", "05-10"},
      {"星辰大海", "可以开发票吗？", "05-09"},
      {"王小二", "优惠券怎么用不了", "05-08"},
  };
  // Rows are 70 points apart, which puts the last nickname at y 570 and its preview at 594, inside
  // the list.
  for (int i = 0; i < 8; ++i) {
    const double y = 80 + i * 70;
    items.push_back({nicks[i][0], 20, y, 14, 0x333333});
    items.push_back({nicks[i][1], 20, y + 24, 12, 0x999999});
    items.push_back({nicks[i][2], 200, y + 2, 11, 0xb2b2b2});
  }
  struct Msg {
    const char* text;
    bool mine;
  };
  const Msg history[] = {
      {"亲，您好！欢迎光临小店，有什么可以帮您？", true},
      {"请问这款连衣裙有M码的现货吗", false},
      {"有的亲，M码今天下单可以当天发货", true},
      {"那帮我改一下地址，寄到上海市浦东新区", false},
      {"好的，已经为您备注，订单号是20240512883", true},
  };
  const char* stamps[] = {"2024-05-12 14:30:15", "14:31", "14:32:07"};
  double y = 80;
  for (int i = 0; i < 5; ++i) {
    // Messages 0, 2 and 4 get a stamp above them, so a seventh message would need a fourth stamp.
    // From 80, y gives a stamp at 80, messages at 112 and 172, the next stamp at 232, and the last
    // message at 416.
    if (i % 2 == 0) {
      items.push_back({stamps[i / 2], 520, y, 11, 0xb2b2b2});
      y += 32;
    }
    const Msg& m = history[i];
    items.push_back(
        {m.text, m.mine ? 520.0 : 290.0, y, 14, 0x333333, m.mine ? 0xcde6ffU : 0xffffffU});
    y += 60;
  }
  const char* sideLines[] = {"订单信息",
                             "订单号：2024051288312",
                             "下单时间：2024-05-12 14:20",
                             "商品：夏季纯棉连衣裙",
                             "颜色：雾霾蓝  尺码：M",
                             "实付款：¥128.00",
                             "物流：顺丰速运",
                             "运单号：SF1402345678901"};
  for (int i = 0; i < 8; ++i)
    items.push_back(
        {sideLines[i], 920, 90 + i * 34.0, i == 0 ? 15.0 : 13.0, i == 0 ? 0x111111U : 0x555555U});

  ChatScene scene;
  scene.picture = drawText(width, height, scale, items, 0xffffff,
                           {{list, 0xf7f7f7}, {msgs, 0xf2f3f5}, {side, 0xffffff}});
  // These are the rectangles filled above, so a region's bounds are its panel's edges.
  scene.regions = {{"list", list}, {"msgs", msgs}, {"side", side}};
  return scene;
}

}  // namespace dunlin::testing
