#include "message_view.h"

#include <algorithm>

#include "layout.h"
#include "scene_limits.h"

namespace dunlin::sim {
namespace {

struct OpenView {
  Window* win = nullptr;
  ReceptionScene* r = nullptr;
  Conversation* c = nullptr;
};

OpenView openIn(World& w, std::uint32_t windowId) {
  Window* win = windowOfId(w.scene, windowId);
  auto* r = win && win->shown ? std::get_if<ReceptionScene>(&win->content) : nullptr;
  if (!r || !openConversation(*r)) return {};
  return {win, r, &r->conversations[static_cast<std::size_t>(*r->selected)]};
}

MessageScroll viewOf(const Window& win, const ReceptionScene& r, const Conversation& c) {
  return messageScroll(r, c, win.frame.width, win.frame.height);
}

// Moves the view to an offset from the bottom; a move that changes what is
// shown is logged.
void moveTo(World& w, const OpenView& o, const MessageScroll& from, double offset) {
  // Within what a scene may hold, so that the live state still loads.
  o.c->scroll = std::clamp(offset, 0.0, std::min(from.maxOffset, double(maxScrollPoints)));
  const MessageScroll now = viewOf(*o.win, *o.r, *o.c);
  if (now.offset == from.offset) return;
  w.log({{"type", "scrolled"},
         {"window", o.win->id},
         {"conv", o.c->id},
         {"offset", now.offset},
         {"value", now.value}});
}

// A page of older messages lands: what was in view stays where it was, as
// the view's offset from the bottom does not change (a scroll beyond the
// top is taken as the top it stood at first).
void land(World& w, std::uint32_t windowId, const std::string& convId) {
  Window* win = windowOfId(w.scene, windowId);
  auto* r = win ? std::get_if<ReceptionScene>(&win->content) : nullptr;
  if (!r) return;
  for (Conversation& c : r->conversations) {
    if (c.id != convId || !c.history) continue;
    c.scroll = viewOf(*win, *r, c).offset;
    HistoryPaging& h = *c.history;
    h.unloaded -= std::min(h.unloaded, static_cast<std::size_t>(h.page));
    w.log({{"type", "loaded"},
           {"window", windowId},
           {"conv", c.id},
           {"loaded", c.messages.size() - std::min(h.unloaded, c.messages.size())},
           {"unloaded", h.unloaded}});
  }
}

}  // namespace

void scrollByPages(World& w, std::uint32_t windowId, int pages) {
  OpenView o = openIn(w, windowId);
  if (!o.c) return;
  const MessageScroll v = viewOf(*o.win, *o.r, *o.c);
  moveTo(w, o, v, v.offset + v.page * pages);
}

void scrollToValue(World& w, std::uint32_t windowId, double value) {
  OpenView o = openIn(w, windowId);
  if (!o.c) return;
  const MessageScroll v = viewOf(*o.win, *o.r, *o.c);
  moveTo(w, o, v, (1 - std::clamp(value, 0.0, 1.0)) * v.maxOffset);
}

void appendMessage(World& w, std::uint32_t windowId, Conversation& c, Message m) {
  // The live state must always load again as a scene (and `set` go on).
  if (c.messages.size() >= maxListEntries) {
    c.messages.erase(c.messages.begin());
    if (c.history && c.history->unloaded > 0) --c.history->unloaded;
  }
  const Window* win = windowOfId(w.scene, windowId);
  const auto* r = win ? std::get_if<ReceptionScene>(&win->content) : nullptr;
  if (!r || c.scroll <= 0) {  // at the bottom: it follows
    c.messages.push_back(std::move(m));
    return;
  }
  const MessageScroll before = viewOf(*win, *r, c);
  c.messages.push_back(std::move(m));
  if (before.offset <= 0) return;
  const MessageScroll after = viewOf(*win, *r, c);
  c.scroll = std::min(before.offset + (after.maxOffset - before.maxOffset),
                      static_cast<double>(maxScrollPoints));
}

void followHistory(World& w) {
  for (App& app : w.scene.apps)
    for (Window& win : app.windows) {
      auto* r = std::get_if<ReceptionScene>(&win.content);
      if (!r) continue;
      for (Conversation& c : r->conversations) c.loading = w.historyLoads.count({win.id, c.id}) > 0;
      if (!win.shown || !openConversation(*r)) continue;
      Conversation& open = r->conversations[static_cast<std::size_t>(*r->selected)];
      if (!open.history || open.history->unloaded == 0 || open.loading) continue;
      const MessageScroll v = viewOf(win, *r, open);
      if (v.firstLoaded == 0 || !v.atTop()) continue;
      open.loading = true;
      w.historyLoads.insert({win.id, open.id});
      w.after(open.history->delayMs / 1000, [id = win.id, conv = open.id](World& w) {
        w.historyLoads.erase({id, conv});
        land(w, id, conv);
      });
    }
}

}  // namespace dunlin::sim
