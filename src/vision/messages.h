// The recognised lines of the message region grouped into messages, each
// with who wrote it, told from the picture: a message hangs beside its
// writer's avatar (see message_rows.h) and holds the lines on it. Elsewhere
// a line sits in a bubble (a flat area of one colour that surrounds it), the
// lines of one bubble make one message, and the bubble's lean towards the
// region's left or right edge tells the buyer from the seller. Lines on the
// page itself (timestamps, notices in the middle of the history) are the
// workbench's own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "vision/line.h"
#include "vision/screenshot_read.h"

namespace dunlin {

enum class MessageSide { buyer, seller, workbench };

struct ChatMessage {
  MessageSide side = MessageSide::workbench;
  std::string text;                 // its lines in reading order
  Rect box;                         // the bubble (or the lines) in window points
  std::vector<std::size_t> lines;   // indices into the region's lines
  std::optional<std::string> time;  // the timestamp line right above it
  bool picture = false;             // a colour block without text
};

// `image` is the whole screenshot at `scale` pixels per point; `region` the
// message region in window points (clamped to the image), `lines` its
// recognised lines and `blocks` its colour blocks, both in window points.
// Messages come top down.
std::vector<ChatMessage> groupMessages(const Bitmap& image, double scale, const Rect& region,
                                       const std::vector<Line>& lines,
                                       const std::vector<Rect>& blocks);

// A reading that groups the lines of the region named "msgs" (at `region`,
// window points) into `into`; it leaves `into` alone when the capture read
// no such region.
AlsoRead readMessages(const Rect& region, std::shared_ptr<std::vector<ChatMessage>> into);

// "buyer", "seller", "workbench".
const char* sideWord(MessageSide side);

// Whether a line of the page reads as a timestamp: a clock time ("10:02"), a
// date ("2024-05-01", "5月1日") or a day word ("昨天", "周一", "星期日").
bool looksLikeTime(const std::string& text);

// Indices of `lines` sorted into reading order: rows top down, pieces of a
// row left to right.
std::vector<std::size_t> readingOrder(const std::vector<Line>& lines,
                                      std::vector<std::size_t> indices);

// The lines of one message joined in reading order: rows top down, pieces of
// a row left to right; a space between two pieces only where Latin text
// meets Latin text, none between Chinese characters.
std::string joinLines(const std::vector<Line>& lines, const std::vector<std::size_t>& order);

// {"side", "text", "box" [x, y, w, h] truncated, "lines" [indices], "time"
// when known, "picture": true for a picture}.
nlohmann::json messagesJSON(const std::vector<ChatMessage>& messages);

}  // namespace dunlin
