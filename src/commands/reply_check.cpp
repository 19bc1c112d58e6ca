/*
 * Decides whether a reply stands in the open conversation by recognising one screenshot of its
 * message region. A callback handed to ocr() groups the recognised lines into messages, trims the
 * seller's texts and finds their delivery marks, leaving the results in a shared Seen. Once ocr()
 * returns without error, checkReply compares the seller's messages with the reply from the last to
 * the first. Early exits keep the verdict "unknown" and give a reason.
 */
#include "commands/reply_check.h"

#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "base/text.h"
#include "commands/capture_policy.h"
#include "commands/recognizers.h"
#include "commands/reply_match.h"
#include "vision/delivery_mark.h"
#include "vision/image_cut.h"
#include "vision/message_bands.h"
#include "vision/messages.h"
#include "vision/ocr.h"

namespace dunlin::commands {
namespace {

constexpr double recognitionUp = 2;

// What the capture thread finds; read only after a successful wait.
struct Seen {
  std::vector<ChatMessage> messages;
  std::vector<DeliveryMark> marks;  // one per message, none for the buyer's
  bool ink = false;                 // the region shows anything at all
};

// The message's text without what recognition read left of its bubble (a
// delivery mark read as a character or two, in the same row as the text):
// the characters of a line that lie outside the bubble, told by the line's
// mean character width, are not the message's.
std::string insideBubble(const ChatMessage& m, const std::vector<Line>& all) {
  // A copy, so the indices in m.lines stay valid and the recognised lines themselves are
  // untouched.
  std::vector<Line> lines = all;
  bool trimmed = false;
  for (std::size_t i : m.lines) {
    if (i >= lines.size()) continue;
    Line& l = lines[i];
    const double outside = m.box.minX() - l.box.minX();
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(l.text);
    const int32_t n = u.countChar32();
    if (outside <= 2 || n == 0 || l.box.w() <= 0) continue;
    const int32_t drop = static_cast<int32_t>(std::lround(outside / (l.box.w() / n)));
    if (drop <= 0) continue;
    std::string rest;
    // moveIndex32 steps by code points, so a surrogate pair is not split; when `drop` reaches `n`
    // the line becomes empty.
    if (drop < n) u.tempSubString(u.moveIndex32(0, drop)).toUTF8String(rest);
    l.text = rest;
    trimmed = true;
  }
  return trimmed ? joinLines(lines, readingOrder(lines, m.lines)) : m.text;
}

AlsoRead readSeen(const Rect& region, std::shared_ptr<Seen> into) {
  // The callback holds its own share of `into`, so the results stay valid even if it runs on after
  // the caller has left.
  return [region, into](const Bitmap& image, double scale, const CaptureResult& read,
                        const std::shared_ptr<RecognizerPool>&) {
    const Rect whole{0, 0, image.width / scale, image.height / scale};
    const Rect clamped = intersect(region, whole);
    const std::optional<Bitmap> pic = cutBitmap(
        image, {clamped.x * scale, clamped.y * scale, clamped.w() * scale, clamped.h() * scale});
    // Set before the return below, so that a region with ink but no recognised lines can be told
    // from an empty one.
    if (pic) into->ink = !inkBands(*pic).empty();
    auto lines = read.lines.find("msgs");
    if (lines == read.lines.end()) return;
    into->messages = groupMessages(image, scale, clamped, lines->second, read.blocks);
    for (ChatMessage& m : into->messages) {
      if (m.side == MessageSide::seller && !m.picture) m.text = insideBubble(m, lines->second);
      DeliveryMark mark = DeliveryMark::none;
      if (pic && m.side == MessageSide::seller) {
        // The cut starts at clamped.y, so rows are counted from there and rounded outwards: with
        // scale 2 and clamped.y 40, a box from 100.3 to 130.3 gives 120 and 181.
        const int top = static_cast<int>(std::floor((m.box.y - clamped.y) * scale));
        const int bottom = static_cast<int>(std::ceil((m.box.maxY() - clamped.y) * scale));
        mark = sellerMarkAt(*pic, top, bottom);
      }
      // Pushed for buyers' messages too, so marks[i] belongs to messages[i].
      into->marks.push_back(mark);
    }
  };
}

nlohmann::json seenJSON(const ChatMessage& m) {
  nlohmann::json j = {{"text", m.text},
                      {"box",
                       {truncate64(m.box.x), truncate64(m.box.y), truncate64(m.box.width),
                        truncate64(m.box.height)}}};
  if (m.time) j["time"] = *m.time;
  return j;
}

const char* markWord(DeliveryMark m) {
  switch (m) {
    case DeliveryMark::pending:
      return "pending";
    case DeliveryMark::failed:
      return "failed";
    case DeliveryMark::none:
      break;
  }
  return "delivered";
}

}  // namespace

ReplyCheck checkReply(Context& ctx, const Reception& r, const std::string& nick,
                      const std::string& text) {
  ReplyCheck out{"unknown", "", nullptr, nlohmann::json::object()};
  if (r.headerNick != nick) {
    out.reason = "not-shown";
    out.extra["header"] = r.headerNick;
    return out;
  }
  if (!r.msgBox) {
    out.reason = "no-region";
    return out;
  }
  const Rect m = r.msgBox->standardized();
  // From screen points to points within the window: a region at x 500 in a window at x 300 starts
  // at 200.
  const Rect region{m.x - r.frame().minX(), m.y - r.frame().minY(), m.width, m.height};
  auto seen = std::make_shared<Seen>();
  const OcrResult read =
      ocr(ctx.desktop, recognizers(ctx), captureLockPolicy(ctx.state), {{"msgs", region}},
          recognitionUp, {}, captureWaitLimit, readSeen(region, seen));
  if (read.error) {
    out.reason = "no-picture";
    out.extra["ocrError"] = *read.error;
    return out;
  }
  const auto lines = read.lines.find("msgs");
  // Ink without lines must not count as "absent", since messages may be there unread.
  if (seen->ink && (lines == read.lines.end() || lines->second.empty())) {
    out.reason = "not-read";
    return out;
  }
  // The newest of the seller's messages first: a reply sent again after a
  // refusal stands below the refused one.
  std::optional<std::size_t> near;
  for (std::size_t i = seen->messages.size(); i-- > 0;) {
    const ChatMessage& msg = seen->messages[i];
    if (msg.side != MessageSide::seller || msg.picture || msg.text.empty()) continue;
    const ReplyMatch match = matchReply(msg.text, text);
    if (match == ReplyMatch::same) {
      out.verdict = markWord(seen->marks[i]);
      out.seen = seenJSON(msg);
      return out;
    }
    // Remembers the newest near message but goes on, as an older one may still match exactly.
    if (match == ReplyMatch::near && !near) near = i;
  }
  if (near) {
    out.reason = "unsure";
    out.seen = seenJSON(seen->messages[*near]);
    return out;
  }
  out.verdict = "absent";
  return out;
}

}  // namespace dunlin::commands
