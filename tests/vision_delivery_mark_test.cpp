// The delivery mark of the newest seller message, read from pictures of the
// simulated workbench's message region (text, picture and product messages,
// pending, failed and delivered) and from drawn shapes that resemble a mark.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "commands/message_look.h"
#include "commands/state.h"
#include "reception/acquire.h"
#include "sim/desktop.h"
#include "vision/delivery_mark.h"

namespace dunlin {
namespace {

using nlohmann::json;

// The default workbench with the open conversation's messages replaced, its
// captures `scale` pixels per point.
Bitmap messagesPicture(const json& messages, double scale = 2) {
  json scene = sim::defaultScene();
  scene["apps"][0]["windows"][0]["conversations"][0]["messages"] = messages;
  scene["capture"]["scale"] = scale;
  std::unique_ptr<sim::Desktop> d = sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
  Reception r = reception(*d);
  EXPECT_TRUE(r.msgBox.has_value());
  // EXPECT_TRUE only records a failure, and gtest's ASSERT macros need a function that returns
  // void, so this return keeps the empty optional from being dereferenced below.
  if (!r.msgBox) return {};
  const Rect m = r.msgBox->standardized();
  State state = initialState("send");
  // The process id keeps test processes that run at the same time from sharing one lock file.
  state.captureLockPath = "/tmp/dunlin-mark-test-" + std::to_string(::getpid()) + ".lock";
  // The box goes in relative to the frame's top left corner: x 324 in a frame that starts at x 100
  // becomes 224.
  std::optional<Bitmap> pic = lookAtMessages(
      *d, state, {m.x - r.frame().minX(), m.y - r.frame().minY(), m.width, m.height});
  std::remove(state.captureLockPath.c_str());
  EXPECT_TRUE(pic.has_value());
  if (pic) {
    EXPECT_NEAR(pic->width, m.width * scale, 1) << "taken at the scale asked for";
  }
  return pic.value_or(Bitmap{});
}

TEST(DeliveryMark, OnTheWorkbenchsOwnMessages) {
  const json buyer = {{"from", "buyer"}, {"time", "10:02"}, {"text", "你好，在吗？"}};
  // The fields are taken by value, so the shared hi and product stay as they are when a row adds a
  // sender or a delivery state.
  auto seller = [](json fields) {
    fields["from"] = "seller";
    return fields;
  };
  const json hi = {{"text", "你好"}};
  const json product = {
      {"product",
       {{"title", "法式碎花连衣裙 夏季新款收腰显瘦"}, {"price", "¥189.00"}, {"seed", 23}}}};
  // A message without a delivery field stands for a delivered one, which is why the rows named
  // delivered do not call this on their newest reply.
  auto with = [](json m, const char* delivery) {
    m["delivery"] = delivery;
    return m;
  };
  struct Row {
    const char* name;
    json messages;
    DeliveryMark want;
  };
  // The seller's newest message decides, not the newest of all: a buyer's message after a failed
  // reply still gives failed, while a delivered reply after it gives none. With no message of the
  // seller's the answer is none as well.
  const Row rows[] = {
      {"a delivered reply", {buyer, seller(hi)}, DeliveryMark::none},
      {"a pending reply", {buyer, seller(with(hi, "pending"))}, DeliveryMark::pending},
      {"a failed reply", {buyer, seller(with(hi, "failed"))}, DeliveryMark::failed},
      {"a one-character reply, failed",
       {buyer, seller(with({{"text", "好"}}, "failed"))},
       DeliveryMark::failed},
      {"a long reply over lines, failed",
       {buyer,
        seller(with({{"text", std::string(40, 'x') + "亲，M码有货的哦，今天下单明天就能发货~"
                                                     "亲，M码有货的哦，今天下单明天就能发货~"}},
                    "failed"))},
       DeliveryMark::failed},
      {"a reply with a time stamp, pending",
       {buyer, seller(with({{"time", "10:03"}, {"text", "稍等"}}, "pending"))},
       DeliveryMark::pending},
      {"a product card, delivered", {buyer, seller(product)}, DeliveryMark::none},
      {"a product card, failed", {buyer, seller(with(product, "failed"))}, DeliveryMark::failed},
      {"a picture, delivered",
       {buyer, seller({{"picture", 17}, {"size", {160, 120}}})},
       DeliveryMark::none},
      {"a small square picture, delivered",
       {buyer, seller({{"picture", 5}, {"size", {24, 24}}})},
       DeliveryMark::none},
      {"a picture, pending",
       {buyer, seller(with({{"picture", 17}, {"size", {160, 120}}}, "pending"))},
       DeliveryMark::pending},
      {"a buyer's message after a failed reply",
       {seller(with(hi, "failed")), buyer},
       DeliveryMark::failed},
      {"a delivered reply after a failed one",
       {seller(with(hi, "failed")), buyer, seller(hi)},
       DeliveryMark::none},
      {"a buyer's product card last",
       {seller(hi),
        [&] {
          json m = product;
          m["from"] = "buyer";
          return m;
        }()},
       DeliveryMark::none},
      {"no message of the seller's",
       {buyer, {{"from", "buyer"}, {"picture", 41}}},
       DeliveryMark::none},
      {"no message at all", json::array(), DeliveryMark::none},
  };
  // newestSellerMark is given no scale, so the same mark must be recognised at one, two and three
  // times its size in pixels. The 16 rows make 48 captures.
  for (double scale : {1.0, 2.0, 3.0})
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(scale) + " pixels per point");
      EXPECT_EQ(newestSellerMark(messagesPicture(row.messages, scale)), row.want);
    }
  // The default conversation, and each of many pictures on the seller's side.
  EXPECT_EQ(newestSellerMark(messagesPicture(
                sim::defaultScene()["apps"][0]["windows"][0]["conversations"][0]["messages"])),
            DeliveryMark::none);
  // The seed changes the picture drawn, and none of these carries a delivery state, so no colour
  // or shape inside a picture may pass for a mark.
  for (int seed = 0; seed < 24; ++seed) {
    SCOPED_TRACE("picture " + std::to_string(seed));
    EXPECT_EQ(
        newestSellerMark(messagesPicture({buyer, seller({{"picture", seed}, {"size", {40, 40}}})})),
        DeliveryMark::none);
  }
}

// A region of 300 x 100 pixels, background white, with filled boxes.
struct Box {
  int x, y, w, h;
  std::uint32_t rgb;
};

// Later boxes cover earlier ones where they overlap. Each box must lie inside the picture, as its
// pixels are written without clipping.
Bitmap drawn(std::initializer_list<Box> boxes) {
  Bitmap b(300, 100);
  // This sets alpha to 255 as well; the loop below writes only the three colour bytes.
  std::fill(b.rgba.begin(), b.rgba.end(), 0xff);
  for (const Box& box : boxes)
    for (int j = box.y; j < box.y + box.h; ++j)
      for (int i = box.x; i < box.x + box.w; ++i) {
        std::uint8_t* p = b.row(j) + i * 4;
        p[0] = box.rgb >> 16, p[1] = (box.rgb >> 8) & 0xff, p[2] = box.rgb & 0xff;
      }
  return b;
}

TEST(DeliveryMark, ShapesThatAreNoMark) {
  // Both stand at the right, the seller's side: the bubble covers x 200 to 260, the avatar 268 to
  // 298. A square at x 180, 14 wide, ends at 194, 6 pixels left of the bubble.
  const Box bubble{200, 40, 60, 40, 0xe1eefa}, avatar{268, 40, 30, 30, 0x808080};
  struct Row {
    const char* name;
    Bitmap picture;
    DeliveryMark want;
  };
  // The first two rows are marks, which shows that a drawn square can be read as one; the others
  // change its place, shape, size or colour. The bar is 40 by 8, the block's 40 rows equal the
  // bubble's height, and the last row mirrors the layout, its square at 106 just right of a bubble
  // that ends at 100.
  const Row rows[] = {
      {"a red square left of the bubble", drawn({{180, 52, 14, 14, 0xe5413a}, bubble, avatar}),
       DeliveryMark::failed},
      {"a grey square", drawn({{180, 52, 14, 14, 0xc4c4c4}, bubble, avatar}),
       DeliveryMark::pending},
      {"red within the bubble", drawn({{205, 52, 14, 14, 0xe5413a}, bubble, avatar}),
       DeliveryMark::none},
      {"red in the avatar", drawn({bubble, {268, 40, 30, 30, 0xe5413a}}), DeliveryMark::none},
      {"a red bar, not round", drawn({{150, 55, 40, 8, 0xe5413a}, bubble, avatar}),
       DeliveryMark::none},
      {"a red block as high as the message", drawn({{155, 40, 40, 40, 0xe5413a}, bubble, avatar}),
       DeliveryMark::none},
      {"a blue square", drawn({{180, 52, 14, 14, 0x3050e0}, bubble, avatar}), DeliveryMark::none},
      {"a red square on the buyer's side",
       drawn({{2, 40, 30, 30, 0x808080}, {40, 40, 60, 40, 0xf1f1f1}, {106, 52, 14, 14, 0xe5413a}}),
       DeliveryMark::none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(newestSellerMark(row.picture), row.want);
  }
}

}  // namespace
}  // namespace dunlin
