/*
 * Turns a reception scene and a window size into one record of boxes and text lines, in window
 * points. Nothing is kept between calls, so the same scene and size give the same record again.
 * Text is measured first and boxes are sized from the estimate, which is why several pieces are
 * built at 0 and then shifted or centred. The message pass serves both the full layout and the
 * scroll query, so the two agree on where a view stands. The record holds pointers into the scene
 * for its entries and messages, so the scene must outlive it unchanged.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>

#include "text_fit.h"
#include "virtual_list.h"

namespace dunlin::sim {
namespace {

constexpr double kTitleBar = 28;
constexpr double kNavWidth = 64;
constexpr double kListWidth = 260;
constexpr double kEntryHeight = 64;
constexpr double kSideWidth = 364;
constexpr double kTopOfColumns = 60;  // below the title bar and the tab strip
constexpr double kListTop = 104;      // below the search field
constexpr double kHeaderHeight = 48;
// When the window is tall enough this splits into 6 for the grow area, 32 for the tool bar, 118
// for the input box and 44 at the bottom for the send button.
constexpr double kInputPane = 200;  // grow area, tool bar, input box, send button
constexpr double kLineHeight = 20;

constexpr std::uint32_t kInk = 0x222222;
constexpr std::uint32_t kGrey = 0x999999;

// Room for a line: the estimate with a margin, so the ink never meets the edge.
double roomFor(const std::string& text, double fontSize, bool bold = false) {
  // An estimate of 99.5 gives 108 + 4 = 112 in regular type and 115 + 4 = 119 in bold.
  return std::ceil(textWidth(text, fontSize) * (bold ? 1.15 : 1.08)) + 4;
}

TextLine line(std::string text, double x, double y, double fontSize, std::uint32_t rgb,
              bool bold = false, double maxWidth = 1e9) {
  // The box shrinks to its text and `maxWidth` only caps it. Without a cap the inverse below gives
  // back at least the original estimate, so the text has room to stay whole.
  double w = std::min(roomFor(text, fontSize, bold), maxWidth);
  double h = std::ceil(fontSize * 1.45);
  // The inverse of roomFor: the estimate that fits the box with its margin.
  std::string shown = ellipsize(text, fontSize, (w - 4) / (bold ? 1.15 : 1.08));
  // `text` is moved from here, so the measuring and the cutting have to come before.
  return {std::move(text), std::move(shown), {x, y, w, h}, fontSize, rgb, bold};
}

TextBlock block(const std::string& text, double x, double y, double fontSize, double maxWidth,
                std::uint32_t rgb, bool bold = false, std::size_t maxLines = 1000) {
  TextBlock b{text, {x, y, 0, 0}, {}};
  // Each line is broken at the estimate that `line` fits into `maxWidth`
  // with its margin (the inverse of roomFor, one point spare for its
  // rounding up), so no wrapped line is cut again with an ellipsis.
  const double room = (maxWidth - 5) / (bold ? 1.15 : 1.08);
  // With a regular font and `maxWidth` 300, room is 295 / 1.08, about 273.1. A line that long
  // needs at most 296 + 4 = 300 points, which still fits.
  std::vector<std::string> parts = wrapText(text, fontSize, room);
  // Surplus lines are dropped without an ellipsis, while `b.text` keeps the full text.
  if (parts.size() > maxLines) parts.resize(maxLines);
  double widest = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    TextLine l =
        line(parts[i], x, y + kLineHeight * static_cast<double>(i), fontSize, rgb, bold, maxWidth);
    // At size 14 `line` gives a height of 21, more than the spacing of 20. Using the spacing keeps
    // neighbouring boxes from overlapping and lets them add up to the block's height.
    l.box.height = kLineHeight;
    widest = std::max(widest, l.box.width);
    b.lines.push_back(std::move(l));
  }
  b.box = {x, y, std::max(widest, 8.0), kLineHeight * static_cast<double>(b.lines.size())};
  return b;
}

// Line boxes are absolute, not relative to the block, so both have to move together.
void shift(TextBlock& b, double dx, double dy) {
  b.box.x += dx;
  b.box.y += dy;
  for (TextLine& l : b.lines) {
    l.box.x += dx;
    l.box.y += dy;
  }
}

Button button(const std::string& label, Rect box, double fontSize = 12) {
  // The label's width is known only once it is measured, so it is built at 0, 0 and centred
  // afterwards. The cap leaves at least 4 points on either side.
  TextLine l = line(label, 0, 0, fontSize, kInk, false, box.width - 8);
  l.box.x = box.x + (box.width - l.box.width) / 2;
  l.box.y = box.y + (box.height - l.box.height) / 2;
  return {box, std::move(l)};
}

// Boxes are stored in window coordinates, so a box added to MessageLayout must be moved here too,
// or it stays behind when the view scrolls.
void shiftMessage(MessageLayout& ml, double dy) {
  ml.row.y += dy;
  ml.avatar.y += dy;
  ml.bubble.y += dy;
  if (ml.stamp) ml.stamp->box.y += dy;
  if (ml.text) shift(*ml.text, 0, dy);
  if (ml.product) {
    ml.product->card.y += dy;
    ml.product->picture.y += dy;
    shift(ml.product->title, 0, dy);
    ml.product->price.box.y += dy;
  }
}

struct MessagesLayout {
  std::vector<MessageLayout> shown;
  MessageScroll scroll;
};

// The loaded messages of a conversation, laid out top down and then moved up
// so that the newest sits at the bottom, as a chat view scrolled to its end,
// less however far the view is scrolled up. `rows`: whether the rows in view
// are wanted, or only where the view stands.
MessagesLayout layoutMessages(const Conversation& conv, Rect area, bool rows = true) {
  const double left = area.x + 16, right = area.x + area.width - 16;
  const double contentLeft = left + 40, contentRight = right - 40;
  // An area 400 wide leaves 400 - 32 - 80 - 40 = 248 for a bubble; wide areas stop at 320 and
  // narrow ones at 60.
  const double bubbleMax = std::max(60.0, std::min(320.0, contentRight - contentLeft - 40));
  MessagesLayout out;
  MessageScroll& view = out.scroll;
  // The cap keeps the loop's start within the list even when `unloaded` exceeds the number of
  // messages.
  view.firstLoaded = conv.history ? std::min(conv.history->unloaded, conv.messages.size()) : 0;
  // Paging by 40 less than the area's height leaves a strip of the previous page in view.
  view.page = std::max(1.0, area.height - 40);
  std::vector<MessageLayout> all;
  double y = area.y + 12;
  for (std::size_t i = view.firstLoaded; i < conv.messages.size(); ++i) {
    const Message& m = conv.messages[i];
    MessageLayout ml;
    ml.index = static_cast<int>(i);
    ml.message = &m;
    // Taken before the stamp moves `y` down, so that the row covers the stamp as well as the
    // bubble.
    double top = y;
    if (!m.time.empty()) {
      TextLine stamp = line(m.time, 0, y, 11, kGrey);
      stamp.box.x = area.x + (area.width - stamp.box.width) / 2;
      ml.stamp = stamp;
      y += 22;
    }
    bool buyer = m.from == Side::buyer;
    ml.avatar = {buyer ? left : right - 32, y, 32, 32};
    double w = 0, h = 0;
    if (m.product) {
      w = 260;
      h = 96;
    } else if (m.picture) {
      w = m.pictureWidth;
      h = m.pictureHeight;
    } else {
      // Wrapped at 0, 0 because a seller's bubble is right-aligned and its x depends on this
      // width. The 20 and 16 added below are padding, 10 at the sides and 8 above and below, and
      // the later shift puts the text inside it.
      TextBlock t = block(m.text, 0, 0, 14, bubbleMax - 20, kInk);
      w = t.box.width + 20;
      h = t.box.height + 16;
      ml.text = std::move(t);
    }
    ml.bubble = {buyer ? contentLeft : contentRight - w, y, w, h};
    if (ml.text) shift(*ml.text, ml.bubble.x + 10, ml.bubble.y + 8);
    if (m.product) {
      ProductLayout p;
      p.card = ml.bubble;
      p.picture = {p.card.x + 12, p.card.y + 12, 72, 72};
      p.title = block(m.product->title, p.card.x + 96, p.card.y + 10, 13, 152, kInk, false, 2);
      p.price = line(m.product->price, p.card.x + 96, p.card.y + 62, 15, 0xff5000, true, 152);
      ml.product = std::move(p);
    }
    // The avatar is 32 high, so a shorter bubble still gets a row of 32.
    double rowBottom = y + std::max(32.0, h);
    ml.row = {area.x + 16, top, area.width - 32, rowBottom - top};
    // Without `rows` the message is still measured and `y` still advances, so the scroll figures
    // come out the same.
    if (rows) all.push_back(std::move(ml));
    y = rowBottom + 14;
  }
  // `y` includes the 14-point gap after the last row, which is taken off; 12 points stay free at
  // the bottom. For an area at y 108 and 400 high, a final `y` of 710 gives 696 - 496 = 200 to
  // scroll.
  const double overflow = (y - 14) - (area.y + area.height - 12);
  view.maxOffset = std::max(0.0, overflow);
  // With `maxOffset` 200 and a scroll of 50, value is 150 / 200 = 0.75 and the rows move by 50 -
  // 200 = -150. When nothing can scroll, value is 1, which also avoids dividing by zero.
  view.offset = std::clamp(conv.scroll, 0.0, view.maxOffset);
  view.value = view.maxOffset > 0 ? (view.maxOffset - view.offset) / view.maxOffset : 1;
  view.clipped = view.offset > 0 || view.firstLoaded > 0;
  const double dy = view.offset - view.maxOffset;
  for (MessageLayout& ml : all) {
    if (dy != 0) shiftMessage(ml, dy);
    const double top = ml.row.y, bottom = ml.row.y + ml.row.height;
    const bool inView = view.clipped ? top < area.y + area.height && bottom > area.y
                                     : top >= area.y && bottom <= area.y + area.height;
    if (inView) out.shown.push_back(std::move(ml));
  }
  return out;
}

SheetLayout layoutSheet(const Sheet& s, double width) {
  SheetLayout out;
  double w = std::min(420.0, std::max(200.0, width - 40));
  double x = (width - w) / 2, y = kTitleBar;
  double cy = y + 20;
  for (const std::string& t : s.texts) {
    out.texts.push_back(block(t, x + 20, cy, 14, w - 40, kInk));
    cy += out.texts.back().box.height + 8;
  }
  cy += 12;
  double bx = x + w - 16;
  std::vector<Button> buttons;
  // Buttons are placed from the last one leftwards, starting at the right edge, then reversed back
  // into the scene's order. Testing before the decrement ends the unsigned loop correctly, also
  // for an empty list.
  for (std::size_t i = s.buttons.size(); i-- > 0;) {
    double bw = std::max(80.0, roomFor(s.buttons[i], 13) + 24);
    bx -= bw;
    buttons.push_back(button(s.buttons[i], {bx, cy, bw, 28}, 13));
    bx -= 10;
  }
  std::reverse(buttons.begin(), buttons.end());
  out.buttons = std::move(buttons);
  out.box = {x, y, w, cy + 28 + 16 - y};
  return out;
}

const double kChatLeft = kNavWidth + kListWidth;

// The right edge of the chat column, and the message area under its header.
double chatRight(const ReceptionScene& r, double width) {
  // At width 600 with a side panel, 600 - 364 = 236 lies left of the column's start at 324, so the
  // column gets width 0 rather than a negative one.
  return std::max(kChatLeft, width - (r.side ? kSideWidth : 0));
}

Rect messageArea(const ReceptionScene& r, double width, double height) {
  const double splitTop = kTopOfColumns + kHeaderHeight;
  const double msgH = std::max(40.0, height - splitTop - kInputPane);
  return {kChatLeft, splitTop, chatRight(r, width) - kChatLeft, msgH};
}

}  // namespace

MessageScroll messageScroll(const ReceptionScene& r, const Conversation& c, double width,
                            double height) {
  return layoutMessages(c, messageArea(r, width, height), false).scroll;
}

std::uint32_t avatarSeed(const std::string& nick) {
  // This is 32-bit FNV-1a over the nick's bytes, relying on unsigned wrap-around. Setting the
  // lowest bit keeps the seed from being 0.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : nick) h = (h ^ c) * 16777619u;
  return h | 1;
}

const Conversation* openConversation(const ReceptionScene& r) {
  // A non-null result also tells callers that `selected` is a valid index. The pointer goes stale
  // if the conversations vector reallocates.
  if (!r.selected || *r.selected < 0 ||
      static_cast<std::size_t>(*r.selected) >= r.conversations.size())
    return nullptr;
  return &r.conversations[static_cast<std::size_t>(*r.selected)];
}

std::string previewOf(const Conversation& c) {
  // A preview set in the scene wins, even an empty one. Otherwise the newest message decides, and
  // a text is cut at its first line break.
  if (c.preview) return *c.preview;
  if (c.messages.empty()) return "";
  const Message& m = c.messages.back();
  if (m.product) return "[商品] " + m.product->title;
  if (m.picture) return "[图片]";
  return m.text.substr(0, m.text.find('\n'));
}

std::string timeOf(const Conversation& c) {
  if (c.time) return *c.time;
  // Messages may lack a time, so the search goes back from the newest to the nearest one that has
  // it.
  for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it)
    if (!it->time.empty()) return it->time;
  return "";
}

ReceptionLayout layoutReception(const ReceptionScene& r, double width, double height,
                                const std::string& title) {
  ReceptionLayout L;
  L.width = width;
  L.height = height;
  L.titleBar = {0, 0, width, kTitleBar};
  L.title = line(title, 0, 6, 13, 0x444444);
  L.title.box.x = (width - L.title.box.width) / 2;
  L.close = {8, 7, 14, 14};
  L.minimize = {28, 7, 14, 14};
  L.zoom = {48, 7, 14, 14};
  // The window's own menu bar: its buttons repeat titles of the content and
  // sit in the top strip, where only content may count.
  L.menuBar = {kNavWidth, 0, width - kNavWidth, kTitleBar};
  L.menuItems = {button("转发当前用户", {width - 300, 2, 100, 24}),
                 button("接待中心", {width - 190, 2, 80, 24})};

  L.tabStrip = {kNavWidth, kTitleBar, width - kNavWidth, 32};
  for (std::size_t i = 0; i < r.accounts.size(); ++i)
    L.tabs.push_back(button(r.accounts[i], {72 + 148.0 * static_cast<double>(i), 30, 140, 28}));

  L.nav = {0, kTitleBar, kNavWidth, height - kTitleBar};
  L.selfAvatar = {12, 40, 40, 40};
  if (!r.status.empty()) L.status = line(r.status, 14, 86, 11, 0xffffff, false);
  for (int i = 0; i < 4; ++i) L.navButtons.push_back({16, 130 + 48.0 * i, 32, 32});

  L.listColumn = {kNavWidth, kTopOfColumns, kListWidth, height - kTopOfColumns};
  L.search = {72, 66, 244, 30};
  L.searchHint = line("搜索联系人", 84, 73, 12, 0xaaaaaa);
  L.list = {kNavWidth, kListTop, kListWidth, height - kListTop};
  const int count = static_cast<int>(r.conversations.size());
  // Rounded up so that a partly visible row counts: a list 596 high gives 9.3 rows, hence 10.
  const int rowsInView = static_cast<int>(std::ceil(L.list.height / kEntryHeight));
  const auto& virtualList = r.reading.virtualList;
  if (virtualList) L.firstEntry = firstInView(*virtualList, r.selected, count, rowsInView);
  for (std::size_t i = 0; i < r.conversations.size(); ++i) {
    const Conversation& c = r.conversations[i];
    EntryLayout e;
    e.index = static_cast<int>(i);
    // Skipped entries leave gaps, so `e.index`, not the position in `L.entries`, identifies the
    // conversation.
    if (virtualList && !entryExists(*virtualList, L.firstEntry, rowsInView, e.index)) continue;
    e.conv = &c;
    e.selected = r.selected && *r.selected == e.index;
    // The first entry in view sits at the list's top, 104; one just before it, if it exists, gets
    // y 40.
    double y = kListTop + kEntryHeight * static_cast<double>(e.index - L.firstEntry);
    e.box = {kNavWidth, y, kListWidth, kEntryHeight};
    e.avatar = {76, y + 12, 40, 40};
    e.nick = line(c.nick, 126, y + 12, 14, kInk, false, 140);
    e.time = line(timeOf(c), 268, y + 13, 11, kGrey, false, 44);
    e.preview = line(previewOf(c), 126, y + 38, 12, 0x888888, false, 174);
    if (c.unread > 0) {
      e.unread = line(c.unread > 99 ? "99+" : std::to_string(c.unread), 0, y + 7, 10, 0xffffff);
      e.unread->box.x = 114 - e.unread->box.width / 2;
      const double w = std::max(20.0, std::ceil(e.unread->box.width) + 4);  // "99+" widens it
      e.badge = Rect{114 - w / 2, y + 6, w, 16};
    }
    L.entries.push_back(std::move(e));
  }

  const double sideW = r.side ? kSideWidth : 0;
  const double x0 = kNavWidth + kListWidth, x1 = std::max(x0, width - sideW);
  const double cw = x1 - x0;
  L.chat = {x0, kTopOfColumns, cw, height - kTopOfColumns};
  L.headerRow = {x0, kTopOfColumns, cw, kHeaderHeight};
  L.forward = button("转发当前用户", {x1 - 112, 70, 100, 28});
  L.header =
      line(r.header, x0 + 16, 72, 16, kInk, true, std::max(8.0, L.forward.box.x - 8 - (x0 + 16)));
  L.header.box.height = 24;

  const double splitTop = kTopOfColumns + kHeaderHeight;
  L.split = {x0, splitTop, cw, height - splitTop};
  // Must stay the same height as `messageArea` computes, since the grow area has to start where
  // the messages end.
  double msgH = std::max(40.0, L.split.height - kInputPane);
  L.messages = messageArea(r, width, height);
  L.grow = {x0, splitTop + msgH, cw, 6};
  L.toolbar = {x0, L.grow.y + L.grow.height, cw, 32};
  for (int i = 0; i < 3; ++i)
    L.toolButtons.push_back({x0 + 12 + 32.0 * i, L.toolbar.y + 4, 24, 24});
  double inputTop = L.toolbar.y + L.toolbar.height;
  L.input = {x0 + 8, inputTop, std::max(0.0, cw - 16), std::max(20.0, height - 44 - inputTop)};
  L.inputText = block(r.input, x0 + 16, inputTop + 8, 14, std::max(40.0, cw - 32), kInk);
  L.send = button("发送", {x1 - 80, height - 38, 64, 28}, 13);
  const Conversation* open = openConversation(r);
  if (open) {
    // Reads `L.messages`, which must be set by now.
    MessagesLayout m = layoutMessages(*open, L.messages);
    L.shown = std::move(m.shown);
    L.scroll = m.scroll;
    if (open->loading) {
      TextLine l = line("加载中…", 0, L.messages.y + 4, 11, kGrey);
      l.box.x = L.messages.x + (L.messages.width - l.box.width) / 2;
      L.loading = std::move(l);
    }
  }

  if (r.side) {
    L.side = Rect{x1, kTopOfColumns, sideW, height - kTopOfColumns};
    std::vector<std::string> lines = *r.side;
    // The conversation's info follows the panel's own lines in a copy, leaving the scene
    // untouched. The first line of the joined list becomes the bold heading, so with an empty
    // panel that is the first info line.
    if (open) lines.insert(lines.end(), open->info.begin(), open->info.end());
    for (std::size_t i = 0; i < lines.size(); ++i)
      L.sideLines.push_back(line(lines[i], x1 + 16, 76 + 28.0 * static_cast<double>(i),
                                 i == 0 ? 14 : 13, i == 0 ? kInk : 0x555555, i == 0, sideW - 32));
  }
  if (r.sheet) L.sheet = layoutSheet(*r.sheet, width);
  return L;
}

}  // namespace dunlin::sim
