// Where everything of the reception window lies, in window points (origin
// at the window's top-left corner). The accessibility tree and the drawing
// are both made from this one record, so the picture shows each element
// exactly where the tree says it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene.h"
#include "seam/geometry.h"

namespace dunlin::sim {

struct TextLine {
  std::string text;   // the element's text
  std::string shown;  // what is drawn: the text, or its beginning and "…" where it is cut
  Rect box;
  double fontSize = 13;
  std::uint32_t rgb = 0x333333;
  bool bold = false;
};

// A text of one element, drawn as one or more lines; `box` holds them all.
struct TextBlock {
  std::string text;
  Rect box;
  std::vector<TextLine> lines;
};

struct Button {
  Rect box;
  TextLine label;
};

struct EntryLayout {
  int index = 0;
  const Conversation* conv = nullptr;
  bool selected = false;
  Rect box, avatar;
  TextLine nick, preview, time;
  std::optional<TextLine> unread;
  std::optional<Rect> badge;
};

struct ProductLayout {
  Rect card, picture;
  TextBlock title;
  TextLine price;
};

struct MessageLayout {
  int index = 0;  // in its conversation
  const Message* message = nullptr;
  std::optional<TextLine> stamp;
  Rect row, avatar;
  Rect bubble;  // the text bubble, the picture or the card
  std::optional<TextBlock> text;
  std::optional<ProductLayout> product;
};

// Where the message view of a conversation stands. Scrolled (offset above 0)
// or with older messages still to load, rows cut by the area's edges are in
// view too, drawn clipped; otherwise only whole rows are, as in a view that
// has always sat at its end.
struct MessageScroll {
  double offset = 0;            // points scrolled up from the bottom, 0 to maxOffset
  double maxOffset = 0;         // 0: what is loaded fits the area
  double value = 1;             // the scroll bar: 0 the top of what is loaded, 1 the bottom
  double page = 0;              // one page up or down
  std::size_t firstLoaded = 0;  // index of the oldest message loaded
  bool clipped = false;         // rows cut by the edges are in view

  bool atTop() const { return offset >= maxOffset; }
};

struct SheetLayout {
  Rect box;
  std::vector<TextBlock> texts;
  std::vector<Button> buttons;
};

struct ReceptionLayout {
  double width = 0, height = 0;
  Rect titleBar;
  TextLine title;
  Rect close, minimize, zoom;
  Rect menuBar;
  std::vector<Button> menuItems;  // menu-bar buttons: never part of the window's content
  Rect tabStrip;
  std::vector<Button> tabs;
  Rect nav, selfAvatar;
  std::vector<Rect> navButtons;
  std::optional<TextLine> status;
  Rect listColumn, search, list;
  TextLine searchHint;
  std::vector<EntryLayout> entries;  // a virtualised list: only those that exist
  int firstEntry = 0;                // the first entry in view
  Rect chat, headerRow;
  TextLine header;
  Button forward;
  Rect split, messages, grow, toolbar, input;
  std::vector<Rect> toolButtons;
  std::vector<MessageLayout> shown;  // the messages in view, oldest first
  MessageScroll scroll;
  std::optional<TextLine> loading;  // while older messages are on their way
  TextBlock inputText;
  Button send;
  std::optional<Rect> side;
  std::vector<TextLine> sideLines;
  std::optional<SheetLayout> sheet;
};

ReceptionLayout layoutReception(const ReceptionScene& r, double width, double height,
                                const std::string& title);

// The message view of any conversation of a reception window of this size.
MessageScroll messageScroll(const ReceptionScene& r, const Conversation& c, double width,
                            double height);

// A stable avatar seed for a nick.
std::uint32_t avatarSeed(const std::string& nick);

// The selected conversation, or nullptr.
const Conversation* openConversation(const ReceptionScene& r);

// What a conversation's entry shows under its nick, and its time.
std::string previewOf(const Conversation& c);
std::string timeOf(const Conversation& c);

}  // namespace dunlin::sim
