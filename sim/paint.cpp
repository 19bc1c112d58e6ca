/*
 * Turns a window's content into a flat list of drawing items. drawWindow branches on the scene the
 * window holds: a reception scene is laid out first and painted from that layout, while the
 * simpler ones are painted at fixed places. A Painter appends to the one Drawing that is returned.
 * The renderer paints items in list order, so a background has to be pushed before whatever lies
 * on it, and a clip holds until the next clip item.
 */
#include "paint.h"

#include "delivery_mark.h"
#include "layout.h"

namespace dunlin::sim {
namespace {

// Backgrounds and bubbles stay within the grey tolerance of the colour-block
// finder, so that only pictures count as colourful.
constexpr std::uint32_t kWhite = 0xffffff;
constexpr std::uint32_t kTitleBar = 0xe8e8e8;
constexpr std::uint32_t kStrip = 0xf0f0f0;
constexpr std::uint32_t kNav = 0x2e3440;
constexpr std::uint32_t kList = 0xf7f7f7;
constexpr std::uint32_t kSelected = 0xe2e6ea;
constexpr std::uint32_t kLine = 0xdddddd;
constexpr std::uint32_t kBuyerBubble = 0xf1f1f1;
constexpr std::uint32_t kSellerBubble = 0xe1eefa;
constexpr std::uint32_t kButton = 0xf4f4f4;
constexpr std::uint32_t kMessages = 0xfbfbfb;

// Holds a reference, so the Drawing must outlive it. Items are only appended, which makes call
// order the stacking order.
struct Painter {
  Drawing& d;
  void fill(const Rect& r, std::uint32_t rgb, double radius = 0) {
    d.items.push_back(DrawFill{r, rgb, radius});
  }
  void text(const TextLine& l) {
    if (!l.shown.empty()) d.items.push_back(DrawText{l.shown, l.box, l.fontSize, l.rgb, l.bold});
  }
  void text(const TextBlock& b) {
    for (const TextLine& l : b.lines) text(l);
  }
  // A text at a fixed place, as the simple windows have them.
  void label(const std::string& t, const Rect& box, double size, std::uint32_t rgb = 0x333333,
             bool bold = false) {
    if (!t.empty()) d.items.push_back(DrawText{t, box, size, rgb, bold});
  }
  void plainButton(const std::string& title, const Rect& box) {
    fill(box, 0xcccccc, 4);
    // Inset by one point on each side, so the grey below remains as a rim: a 96 x 32 box gets a 94
    // x 30 face.
    fill({box.x + 1, box.y + 1, box.width - 2, box.height - 2}, kButton, 4);
    label(title, {box.x + 8, box.y + (box.height - 18) / 2, box.width - 16, 18}, 13);
  }
  void picture(const Rect& r, std::uint32_t seed) { d.items.push_back(DrawPicture{r, seed}); }
  void clip(const Rect& box) { d.items.push_back(DrawClip{box}); }
  void button(const Button& b, std::uint32_t rgb = kButton) {
    fill(b.box, 0xcccccc, 4);
    fill({b.box.x + 1, b.box.y + 1, b.box.width - 2, b.box.height - 2}, rgb, 4);
    text(b.label);
  }
  void titleBar(double width, const std::string& title) {
    fill({0, 0, width, 28}, kTitleBar);
    fill({8, 7, 14, 14}, 0xcfcfcf, 7);
    fill({28, 7, 14, 14}, 0xcfcfcf, 7);
    fill({48, 7, 14, 14}, 0xcfcfcf, 7);
    label(title, {80, 6, width - 160, 18}, 13, 0x444444);
  }
  // Texts one under another, as the simple windows show them.
  void lines(const std::vector<std::string>& texts, double x, double y, double width) {
    // An empty string adds no item but still uses up its 26-point row, because the position comes
    // from the index.
    for (std::size_t i = 0; i < texts.size(); ++i)
      label(texts[i], {x, y + 26.0 * static_cast<double>(i), width, 20}, 14);
  }
};

void paintReception(Painter& p, const ReceptionLayout& L, const ReceptionScene& r) {
  p.fill({0, 0, L.width, L.height}, kWhite);
  p.fill(L.titleBar, kTitleBar);
  p.fill(L.close, 0xcfcfcf, 7);
  p.fill(L.minimize, 0xcfcfcf, 7);
  p.fill(L.zoom, 0xcfcfcf, 7);
  p.text(L.title);
  p.fill(L.tabStrip, kStrip);
  for (std::size_t i = 0; i < L.tabs.size(); ++i)
    p.button(L.tabs[i], r.account && *r.account == static_cast<int>(i) ? kWhite : kStrip);

  p.fill(L.nav, kNav);
  p.picture(L.selfAvatar, 0xa11ce);
  if (L.status) {
    p.fill({L.status->box.x - 2, L.status->box.y, L.status->box.width + 4, L.status->box.height},
           0x3b4252, 4);
    p.text(*L.status);
  }
  for (const Rect& b : L.navButtons) p.fill(b, 0x4c566a, 6);

  p.fill(L.listColumn, kList);
  p.fill(L.search, 0xeaeaea, 4);
  p.text(L.searchHint);
  for (const EntryLayout& e : L.entries) {
    // Stopping here relies on entries running from top to bottom. A row that starts inside the
    // window is painted in full, even if it ends below the edge.
    if (e.box.y >= L.height) break;
    if (e.box.y < L.list.y) continue;  // scrolled out above the view
    if (e.selected) p.fill(e.box, kSelected);
    p.fill({e.box.x, e.box.y + e.box.height - 1, e.box.width, 1}, 0xeeeeee);
    p.picture(e.avatar, avatarSeed(e.conv->nick));
    p.text(e.nick);
    p.text(e.time);
    p.text(e.preview);
    if (e.badge) {
      // Only the badge is tested before unread is dereferenced, so the layout has to set both
      // together.
      p.fill(*e.badge, 0xe64040, 8);
      p.text(*e.unread);
    }
  }
  p.fill({L.listColumn.x + L.listColumn.width - 1, L.listColumn.y, 1, L.listColumn.height}, kLine);

  p.fill(L.headerRow, kWhite);
  p.fill({L.headerRow.x, L.headerRow.y + L.headerRow.height - 1, L.headerRow.width, 1}, kLine);
  p.text(L.header);
  p.button(L.forward);

  p.fill(L.messages, kMessages);
  // May be null; the seed then comes from an empty nick. The list seeds its avatars with the same
  // function, so a buyer has the same seed in both places.
  const Conversation* open = openConversation(r);
  std::uint32_t buyerSeed = avatarSeed(open ? open->nick : "");
  // A view at its end shows whole rows only; scrolled, rows cut by the
  // edges show the part inside.
  if (L.scroll.clipped) p.clip(L.messages);
  for (const MessageLayout& m : L.shown) {
    if (m.stamp) p.text(*m.stamp);
    p.picture(m.avatar, m.message->from == Side::buyer ? buyerSeed : 0x5e11e5u);
    // Text wins over product, and the last branch dereferences the message's picture, so a message
    // laid out with neither text nor product must carry one.
    if (m.text) {
      p.fill(m.bubble, m.message->from == Side::buyer ? kBuyerBubble : kSellerBubble, 6);
      p.text(*m.text);
    } else if (m.product) {
      p.fill(m.product->card, kLine, 6);
      const Rect& c = m.product->card;
      p.fill({c.x + 1, c.y + 1, c.width - 2, c.height - 2}, kWhite, 6);
      p.picture(m.product->picture, m.message->product->seed);
      p.text(m.product->title);
      p.text(m.product->price);
    } else {
      p.picture(m.bubble, *m.message->picture);
    }
    if (auto mark = deliveryMark(m)) p.fill(mark->box, mark->failed ? 0xe5413a : 0xc4c4c4, 8);
  }
  if (L.loading) {
    const Rect& b = L.loading->box;
    // Covers the rows already painted underneath, 8 points beyond the text at either side, so that
    // it stays readable.
    p.fill({b.x - 8, b.y - 2, b.width + 16, b.height + 4}, kMessages, 4);
    p.text(*L.loading);
  }
  // Widens the clip to the whole window again; otherwise the toolbar, input, side column and sheet
  // below would be cut to the message area.
  if (L.scroll.clipped) p.clip({0, 0, L.width, L.height});
  p.fill(L.grow, 0xeeeeee);
  p.fill(L.toolbar, kWhite);
  for (const Rect& b : L.toolButtons) p.fill(b, 0xe6e6e6, 4);
  p.fill(L.input, kWhite);
  p.text(L.inputText);
  p.button(L.send, 0xeef3f8);

  if (L.side) {
    p.fill(*L.side, 0xfafafa);
    p.fill({L.side->x, L.side->y, 1, L.side->height}, kLine);
    for (const TextLine& l : L.sideLines) p.text(l);
  }
  if (L.sheet) {
    const Rect& s = L.sheet->box;
    // The rim shows left, right and below but not on top: for a sheet at x 50, 200 wide, it spans
    // 49 to 251.
    p.fill({s.x - 1, s.y, s.width + 2, s.height + 1}, 0xbbbbbb, 6);
    p.fill(s, kWhite, 6);
    for (const TextBlock& t : L.sheet->texts) p.text(t);
    for (const Button& b : L.sheet->buttons) p.button(b);
  }
}

}  // namespace

Drawing drawWindow(const Window& w) {
  Drawing d;
  d.width = w.frame.width;
  d.height = w.frame.height;
  Painter p{d};
  // Returns early because paintReception paints its own background and title bar from the layout.
  if (const auto* r = std::get_if<ReceptionScene>(&w.content)) {
    paintReception(p, layoutReception(*r, w.frame.width, w.frame.height, w.title), *r);
    return d;
  }
  p.fill({0, 0, d.width, d.height}, kWhite);
  p.titleBar(d.width, w.title);
  if (const auto* wb = std::get_if<WorkbenchScene>(&w.content)) {
    p.label("工作台", {24, 40, 80, 20}, 14, 0x333333, true);
    p.plainButton(wb->buttonTitle, {24, 72, 96, 32});
    // Slot 0 belongs to the titled button at x 24, hence i + 1: these start at 134, 244 and so on,
    // 14 points apart.
    for (std::size_t i = 0; i < wb->buttons.size(); ++i)
      p.plainButton(wb->buttons[i], {24 + 110.0 * static_cast<double>(i + 1), 72, 96, 32});
  } else if (const auto* dl = std::get_if<DialogScene>(&w.content)) {
    p.lines(dl->texts, 20, 36, d.width - 40);
    // Aligns the row to the right. With width 400 and two buttons x is 172, so they start at 182
    // and 288, and the last ends at 384, 16 points from the edge.
    double x = d.width - 16 - 106.0 * static_cast<double>(dl->buttons.size());
    for (std::size_t i = 0; i < dl->buttons.size(); ++i) {
      p.plainButton(dl->buttons[i],
                    {x + 10 + 106.0 * static_cast<double>(i), d.height - 44, 96, 28});
    }
  } else if (const auto* n = std::get_if<NoticeScene>(&w.content)) {
    p.label("千牛系统消息", {20, 32, d.width - 40, 20}, 14, 0x333333, true);
    p.lines(n->texts, 20, 60, d.width - 40);
  }
  return d;
}

}  // namespace dunlin::sim
