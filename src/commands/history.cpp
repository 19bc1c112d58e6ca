// "history": the open conversation's messages beyond those in view. The
// message area is scrolled up a page at a time with its own page action;
// each view is captured and recognised, joined to the one below it by the
// pixel rows they share, until enough messages or the conversation's start;
// then the view is put back where it was. Nothing is typed, written into
// the box or pressed: the only acts are the page actions and writes of the
// scroll bar's value.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/params.h"
#include "base/truncate.h"
#include "commands/capture_policy.h"
#include "commands/commands.h"
#include "commands/lock_holder.h"
#include "commands/message_scroll.h"
#include "commands/open_conversation.h"
#include "commands/read_params.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "desktop/walk.h"
#include "reception/acquire.h"
#include "vision/history_stitch.h"
#include "vision/messages.h"
#include "vision/ocr.h"
#include "vision/tesseract_recognizer.h"

namespace dunlin::commands {
namespace {

using nlohmann::json;

constexpr std::int64_t defaultLimit = 50, maxLimit = 500;
constexpr std::int64_t defaultTimeoutMs = 60'000, maxTimeoutMs = 600'000;
constexpr std::int64_t pollMs = 50;
constexpr std::int64_t loadGraceMs = 200;
// A view at the bottom that a page action leaves where it is for this long
// cannot move: the whole conversation fits.
constexpr std::int64_t moveWaitMs = 3'000;
// Putting the view back has time of its own, also after a time-out.
constexpr std::int64_t restoreMs = 8'000;
constexpr int restoreTries = 4;
// Scroll bar values closer than this are one position.
constexpr double sameValue = 1e-6;
// How much less than the area's height a page action moves the view (a
// hint that only picks among the shifts the pixels allow).
constexpr double pageOverlap = 40;

// Time spent: work as it took plus pauses as asked, so that a desktop on a
// virtual clock is given as long, in its time, as a real one.
class Clock {
 public:
  explicit Clock(Platform& p) : p_(p), start_(std::chrono::steady_clock::now()) {}
  void nap(std::int64_t ms) {
    const auto t0 = std::chrono::steady_clock::now();
    sleepMs(p_, ms);
    sleptWall_ += std::chrono::steady_clock::now() - t0;
    asked_ += ms;
  }
  std::int64_t spentMs() const {
    const auto wall = std::chrono::steady_clock::now() - start_ - sleptWall_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall).count() + asked_;
  }

 private:
  Platform& p_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::duration sleptWall_{};
  std::int64_t asked_ = 0;
};

// The engines: bands already read are not read again, since every page
// shares most of its bands with the one before.
const std::shared_ptr<RecognizerPool>& readers(Context& ctx) {
  if (!ctx.recognizers) ctx.recognizers = makeReadingPool(true);
  return ctx.recognizers;
}

// One capture of the message region: its rows' digests and, with
// `recognise`, its messages.
struct Shot {
  std::optional<HistoryPage> page;
  std::optional<std::string> error;
};

Shot capture(Context& ctx, const Rect& region, double rightMargin, bool recognise) {
  auto into = std::make_shared<HistoryPage>();
  AlsoRead read = [region, rightMargin, into](const Bitmap& image, double scale,
                                              const CaptureResult& seen,
                                              const std::shared_ptr<RecognizerPool>&) {
    const Rect clamped = intersect(region, {0, 0, image.width / scale, image.height / scale});
    into->region = clamped;
    into->scale = scale;
    into->rows = rowDigests(image, scale, clamped, rightMargin);
    if (auto lines = seen.lines.find("msgs"); lines != seen.lines.end())
      into->messages = groupMessages(image, scale, clamped, lines->second, seen.blocks);
  };
  Regions regions;
  if (recognise) regions["msgs"] = region;
  OcrResult seen = ocr(ctx.desktop, recognise ? readers(ctx) : nullptr,
                       captureLockPolicy(ctx.state), regions, 2, {}, captureWaitLimit, read);
  if (seen.error) return {std::nullopt, seen.error};
  return {std::move(*into), std::nullopt};
}

// The texts of the open conversation's list entry: a new message changes
// its preview and time.
std::string entryPrint(Platform& p, const Reception& r) {
  static constexpr std::array<std::string_view, 1> value = {"AXValue"};
  for (const ConvEntry& c : r.convs) {
    if (c.nick != r.headerNick) continue;
    std::string out = c.nick;
    walk(p, c.el, 0, 3, value,
         [&](const Visit& v) { out += "\n" + v.role + "=" + textOf(v.attrs[0]); });
    return out;
  }
  return "";
}

// What changed in the window that the read did not do, if anything.
std::optional<std::string> interference(Platform& p, const std::string& header,
                                        const std::string& entry) {
  std::optional<Reception> now;
  try {
    now.emplace(reception(p));
  } catch (Done& d) {
    return d.obj.value("step", "window-gone");
  }
  if (now->headerNick != header) return "conversation-changed";
  if (entryPrint(p, *now) != entry) return "new-message";
  return std::nullopt;
}

// Waits, polling, until `done` or the time is up; whether it was done.
template <class Pred>
bool awaitUntil(Clock& clock, std::int64_t untilMs, Pred done) {
  for (;;) {
    if (done()) return true;
    if (clock.spentMs() >= untilMs) return false;
    clock.nap(pollMs);
  }
}

// Where a view stands, in points from the first page's top (up negative),
// told by rows it shares with a page placed before.
std::optional<double> locate(const std::vector<std::uint64_t>& rows,
                             const std::vector<HistoryPage>& pages, const Stitched& st) {
  for (std::size_t k = 0; k < st.offsets.size() && k < pages.size(); ++k) {
    const double scale = pages[k].scale;
    if (std::optional<int> d =
            chooseShift(overlapShifts(rows, pages[k].rows, scale), scale, std::nullopt))
      return st.offsets[k] + *d / scale;
    if (std::optional<int> d =
            chooseShift(overlapShifts(pages[k].rows, rows, scale), scale, std::nullopt))
      return st.offsets[k] - *d / scale;
  }
  return std::nullopt;
}

bool isStamp(const std::vector<StitchedMessage>& all, std::size_t i) {
  const ChatMessage& m = all[i].message;
  return m.side == MessageSide::workbench && i + 1 < all.size() &&
         all[i + 1].message.time == m.text;
}

// The messages, stamps folded into the message below them.
std::vector<const StitchedMessage*> told(const Stitched& st) {
  std::vector<const StitchedMessage*> out;
  for (std::size_t i = 0; i < st.messages.size(); ++i)
    if (!isStamp(st.messages, i)) out.push_back(&st.messages[i]);
  return out;
}

// The view back where it was: at the bottom by the value; elsewhere where
// the first page's pixels show again. Where a view stands is known exactly
// only where its rows match a page read before, so the value to write is
// taken on the straight line through two such views: the one the read ended
// on and one page action towards the first page (a page moves the view by
// whole points, keeping its rows matchable); then through the last two.
bool putBack(Context& ctx, const MessageScroll& scroll, double was, Clock& clock,
             const Rect& region, double rightMargin, const std::vector<HistoryPage>& pages,
             const Stitched& st) {
  const std::int64_t until = clock.spentMs() + restoreMs;
  if (was >= 1 - sameValue)
    return scroll.write(1) &&
           awaitUntil(clock, until, [&] { return scroll.value().value_or(0) >= 1 - sameValue; });
  const double there = 0.25 / pages.front().scale;  // closer is the first page's place
  auto measure = [&]() -> std::optional<double> {
    Shot shot = capture(ctx, region, rightMargin, false);
    if (!shot.page) return std::nullopt;
    return locate(shot.page->rows, pages, st);
  };
  std::optional<double> v1 = scroll.value(), at1 = measure();
  if (!v1 || !at1) return false;
  if (std::abs(*at1) < there) return true;
  if (!scroll.page(*at1 > 0)) return false;
  awaitUntil(clock, until,
             [&] { return std::abs(scroll.value().value_or(*v1) - *v1) > sameValue; });
  std::optional<double> v2 = scroll.value(), at2 = measure();
  for (int t = 0; t < restoreTries; ++t) {
    if (!v2 || !at2) return false;
    if (std::abs(*at2) < there) return true;
    const double perValue = (*at2 - *at1) / (*v2 - *v1);
    if (!std::isfinite(perValue) || !(perValue > 0)) return false;
    const double target = std::clamp(*v2 - *at2 / perValue, 0.0, 1.0);
    if (!scroll.write(target)) return false;
    awaitUntil(clock, until, [&] { return std::abs(scroll.value().value_or(-1) - target) < 1e-4; });
    v1 = v2, at1 = at2;
    v2 = scroll.value(), at2 = measure();
  }
  return at2 && std::abs(*at2) < there;
}

struct Params {
  std::optional<std::string> nick;
  std::int64_t limit = defaultLimit;
  std::int64_t timeoutMs = defaultTimeoutMs;
};

Params readHistoryParams(Context& ctx) {
  const json params = readParams(ctx);
  Params out;
  if (auto it = params.find("nick"); it != params.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
      fail("bad-params", {{"error", "nick must be a string that is not empty"}});
    out.nick = it->get<std::string>();
  }
  if (params.contains("limit")) {
    const std::optional<std::int64_t> n = integerParam(params, "limit");
    if (!n || *n < 1 || *n > maxLimit)
      fail("bad-params",
           {{"error", "limit must be a whole number from 1 to " + std::to_string(maxLimit)}});
    out.limit = *n;
  }
  if (params.contains("timeoutMs")) {
    const std::optional<double> t = numberParam(params, "timeoutMs");
    if (!t || std::isnan(*t) || *t < 0)
      fail("bad-params", {{"error", "timeoutMs must be a number of milliseconds, 0 or more"}});
    out.timeoutMs = std::min(truncate64(*t), maxTimeoutMs);
  }
  return out;
}

}  // namespace

void history(Context& ctx) {
  Platform& p = ctx.desktop;
  const Params params = readHistoryParams(ctx);
  Outcome out = {{"ok", true}};
  if (params.nick) {
    Reception first = reception(p);
    if (first.headerNick != *params.nick) {
      try {
        openConversation(p, *params.nick);
      } catch (Done& d) {
        if (!d.obj.value("ok", false)) throw;
      }
      out["opened"] = true;
    }
  }

  Reception r = receptionToAct(p, {"header", "msgBox"});
  // A sheet covers the messages and would move with none of them.
  if (r.sheet) fail("sheet-open", {{"dialog", r.sheetTexts}});
  if (!r.msgBox) fail("no-message-area");
  const std::string header = r.headerNick;
  out["header"] = header;
  const std::optional<MessageScroll> scroll = MessageScroll::find(p, r);
  // Only what scrolls: a strip of the region that stays put would match
  // itself on every page and nothing else.
  Rect shown = *r.msgBox;
  if (scroll && !intersect(shown, scroll->frame()).empty())
    shown = intersect(shown, scroll->frame());
  const Rect region{shown.x - r.frame().minX(), shown.y - r.frame().minY(), shown.width,
                    shown.height};
  // The bar's thumb is drawn over the rows where the bar lies in the area.
  double rightMargin = 0;
  if (scroll && scroll->barFrame())
    rightMargin = std::clamp(shown.maxX() - scroll->barFrame()->minX(), 0.0, shown.w() / 4);
  const std::string entry = entryPrint(p, r);

  Clock clock(p);
  std::vector<std::string> why;
  std::string end;
  std::vector<HistoryPage> pages;
  Stitched st;
  std::vector<double> values;  // the scroll bar's value at each page
  // Captures and recognises the view as the page before `before` (the end:
  // the oldest yet), the bar at `value`; false when the capture failed.
  auto readView = [&](std::optional<double> moved, std::size_t before, double value) {
    Shot shot = capture(ctx, region, rightMargin, true);
    if (!shot.page) {
      why.push_back("capture");
      out["ocrError"] = *shot.error;
      if (*shot.error == "capture-busy")
        if (auto holder = captureLockHolder(ctx.state.captureLockPath))
          out["captureHolder"] = *holder;
      return false;
    }
    shot.page->moved = moved;
    pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(before), std::move(*shot.page));
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(before), value);
    st = stitchPages(pages);
    return true;
  };

  // A load under way when the read starts lands first.
  if (scroll && scroll->loading() &&
      !awaitUntil(clock, params.timeoutMs, [&] { return !scroll->loading(); }))
    why.push_back("time-out");
  const std::optional<double> was = scroll ? scroll->value() : std::nullopt;
  const double from = was.value_or(1);
  bool acted = false;
  if (why.empty() && readView(std::nullopt, 0, from)) {
    // No bar: everything is in view (the workbench shows one only while
    // there is something to scroll). No area at all: nothing tells.
    if (!scroll)
      why.push_back("not-scrollable");
    else if (!scroll->hasBar())
      end = "start";
    else if (!was)
      why.push_back("scroll-bar-unread");
    double settled = from;
    while (why.empty() && end.empty()) {
      if (static_cast<std::int64_t>(told(st).size()) >= params.limit) {
        end = "limit";
        break;
      }
      if (ctx.onLook && !ctx.onLook(clock.spentMs(), params.timeoutMs)) {
        why.push_back("cancelled");
        break;
      }
      if (clock.spentMs() >= params.timeoutMs) {
        why.push_back("time-out");
        break;
      }
      if (std::optional<std::string> w = interference(p, header, entry)) {
        why.push_back(*w);
        break;
      }
      const std::optional<double> now = scroll->value();
      if (!now) {
        why.push_back("scroll-bar-unread");
        break;
      }
      // Moved by someone else, or by a message that came in below.
      if (std::abs(*now - settled) > sameValue) {
        why.push_back("view-moved");
        break;
      }
      if (*now <= sameValue && !scroll->loading()) {
        end = "start";
        break;
      }
      if (!scroll->page(true)) {
        why.push_back("scroll-refused");
        break;
      }
      acted = true;
      // Handled once the value moves or a load begins; a view at the bottom
      // that stays put holds the whole conversation.
      const std::int64_t asked = clock.spentMs();
      bool fits = false;
      const bool moved = awaitUntil(clock, params.timeoutMs, [&] {
        const std::optional<double> v = scroll->value();
        if ((v && std::abs(*v - *now) > sameValue) || scroll->loading()) return true;
        fits = *now >= 1 - sameValue && clock.spentMs() - asked >= moveWaitMs;
        return fits;
      });
      if (fits) {
        end = "start";
        break;
      }
      if (!moved || !awaitUntil(clock, params.timeoutMs, [&] { return !scroll->loading(); })) {
        why.push_back("time-out");
        break;
      }
      // A load may show a moment after the view reached the top.
      if (scroll->value().value_or(-1) <= sameValue) {
        clock.nap(loadGraceMs);
        if (!awaitUntil(clock, params.timeoutMs, [&] { return !scroll->loading(); })) {
          why.push_back("time-out");
          break;
        }
      }
      settled = scroll->value().value_or(-1);
      if (!readView(std::max(0.0, region.h() - pageOverlap), pages.size(), settled)) break;
      if (!st.gap) continue;
      // The two views may share only rows the newer one leaves blank (a view
      // at its end may draw no row its top cuts): one halfway between them,
      // by the bar's value, shares rows with both.
      const double halfway = (values[values.size() - 2] + values.back()) / 2;
      if (scroll->write(halfway) && awaitUntil(clock, params.timeoutMs, [&] {
            return std::abs(scroll->value().value_or(-1) - halfway) < 1e-4;
          })) {
        settled = scroll->value().value_or(-1);
        if (!readView(std::nullopt, pages.size() - 1, settled)) break;
      }
      if (st.gap) why.push_back(*st.gap);
    }
  }

  bool restored = true;
  if (acted && scroll && scroll->hasBar() && was)
    restored = putBack(ctx, *scroll, from, clock, region, rightMargin, pages, st);
  // What came while the view was put back counts too.
  if (std::optional<std::string> w = interference(p, header, entry))
    if (std::find(why.begin(), why.end(), *w) == why.end()) why.push_back(*w);

  std::vector<const StitchedMessage*> messages = told(st);
  if (static_cast<std::int64_t>(messages.size()) > params.limit)
    messages.erase(messages.begin(), messages.end() - params.limit);
  json list = json::array();
  for (const StitchedMessage* m : messages) {
    json j = messagesJSON({m->message}).at(0);
    j.erase("lines");
    // A box tells where the message is only while its page is in view.
    if (!(restored && m->page == 0)) j.erase("box");
    list.push_back(std::move(j));
  }
  out["messages"] = std::move(list);
  out["pages"] = pages.size();
  out["restored"] = restored;
  out["tookMs"] = clock.spentMs();
  if (!why.empty()) {
    out["step"] = "partial";
    out["partial"] = {"messages"};
    out["partialWhy"] = why;
  } else {
    out["step"] = end;
  }
  emit(std::move(out));
}

}  // namespace dunlin::commands
