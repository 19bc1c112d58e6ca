/*
 * Reports the messages of a reception window as JSON, read from the scene and from the layout
 * computed for the window's frame. Because the boxes come from that layout, they match what is
 * laid out for the same size. Two of the reports cover the open conversation and the third
 * measures the view of each conversation; other window contents give an empty array.
 */
#include "message_truth.h"

#include <set>

#include "layout.h"

namespace dunlin::sim {
namespace {

nlohmann::json box(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The text here is the drawn one, possibly cut with "…", while a message's own "text" stays whole.
nlohmann::json lineJson(const TextLine& l) { return {{"text", l.shown}, {"box", box(l.box)}}; }

}  // namespace

nlohmann::json messageTruth(const Window& window) {
  nlohmann::json out = nlohmann::json::array();
  const auto* r = std::get_if<ReceptionScene>(&window.content);
  if (!r) return out;
  const ReceptionLayout L =
      layoutReception(*r, window.frame.width, window.frame.height, window.title);
  for (const MessageLayout& m : L.shown) {
    if (m.stamp)
      out.push_back({{"side", "workbench"},
                     {"kind", "time"},
                     {"text", m.stamp->text},
                     {"box", box(m.stamp->box)},
                     {"lines", {lineJson(*m.stamp)}}});
    nlohmann::json lines = nlohmann::json::array();
    // A picture has neither text nor product in its layout, so these defaults stand, with empty
    // text and no lines.
    std::string kind = "picture", text;
    if (m.text) {
      kind = "text";
      text = m.text->text;
      for (const TextLine& l : m.text->lines) lines.push_back(lineJson(l));
    } else if (m.product) {
      kind = "product";
      text = m.product->title.text;
      // The layout keeps at most two title lines, so together they may hold less than "text". The
      // price comes last.
      for (const TextLine& l : m.product->title.lines) lines.push_back(lineJson(l));
      lines.push_back(lineJson(m.product->price));
    }
    nlohmann::json j = {{"side", m.message->from == Side::buyer ? "buyer" : "seller"},
                        {"kind", kind},
                        {"text", text},
                        {"box", box(m.bubble)},
                        {"lines", std::move(lines)}};
    if (m.stamp) j["time"] = m.stamp->text;
    out.push_back(std::move(j));
  }
  return out;
}

nlohmann::json conversationTruth(const Window& window) {
  nlohmann::json out = nlohmann::json::array();
  const auto* r = std::get_if<ReceptionScene>(&window.content);
  const Conversation* open = r ? openConversation(*r) : nullptr;
  if (!open) return out;
  const ReceptionLayout L =
      layoutReception(*r, window.frame.width, window.frame.height, window.title);
  // Layout rows carry their index in the conversation, which links the few in view to the full
  // list below.
  std::set<int> inView;
  for (const MessageLayout& m : L.shown) inView.insert(m.index);
  for (std::size_t i = 0; i < open->messages.size(); ++i) {
    const Message& m = open->messages[i];
    // Product is tested before picture, as in the layout, so a message with both gets the same
    // kind in either report.
    const char* kind = m.product ? "product" : m.picture ? "picture" : "text";
    // With 50 messages of which 30 are unloaded, `firstLoaded` is 30, so indexes 30 to 49 count as
    // loaded.
    out.push_back({{"index", i},
                   {"side", m.from == Side::buyer ? "buyer" : "seller"},
                   {"kind", kind},
                   {"text", m.product   ? m.product->title
                            : m.picture ? ""
                                        : m.text},
                   {"time", m.time},
                   {"loaded", i >= L.scroll.firstLoaded},
                   {"inView", inView.count(static_cast<int>(i)) > 0}});
  }
  return out;
}

nlohmann::json messageViews(const Window& window) {
  nlohmann::json out = nlohmann::json::array();
  const auto* r = std::get_if<ReceptionScene>(&window.content);
  if (!r) return out;
  const Conversation* open = openConversation(*r);
  for (const Conversation& c : r->conversations) {
    const MessageScroll v = messageScroll(*r, c, window.frame.width, window.frame.height);
    // "open" compares addresses, so the loop must take `c` by reference; a copy would never match.
    out.push_back({{"conv", c.id},
                   {"nick", c.nick},
                   {"open", &c == open},
                   {"scroll", v.offset},
                   {"value", v.value},
                   {"loaded", c.messages.size() - v.firstLoaded},
                   {"messages", c.messages.size()},
                   {"loading", c.loading}});
  }
  return out;
}

}  // namespace dunlin::sim
