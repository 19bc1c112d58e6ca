/*
 * Applies keys, presses, attribute writes and timeline events to the scene. keyEvent, pressElement
 * and writeAttribute each build a log entry and an Incoming and give both to receive with a
 * closure that does the work, chosen by key code or by the node's Part. Effects that take time go
 * through World::after; their closures carry ids and copies, not pointers, and look windows and
 * conversations up again, because the scene may have changed meanwhile. fireTimed serves both the
 * planned timeline and the actions of sheet buttons.
 */
#include "behaviour.h"

#include <algorithm>
#include <cmath>

#include "ax_json.h"
#include "base/text.h"
#include "event_queue.h"
#include "focus.h"
#include "layout.h"
#include "message_view.h"
#include "scene_limits.h"
#include "seam/platform.h"

namespace dunlin::sim {
namespace {

using nlohmann::json;

constexpr std::uint16_t kReturn = 36, kL = 37, kPageUp = 116, kPageDown = 121, kDown = 125,
                        kUp = 126;

// A hidden window counts as none, so delayed work that looks its window up here does nothing once
// the window is hidden.
ReceptionScene* receptionOf(World& w, std::uint32_t windowId) {
  Window* win = windowOfId(w.scene, windowId);
  if (!win || !win->shown) return nullptr;
  return std::get_if<ReceptionScene>(&win->content);
}

Window* firstReception(App& app) {
  for (Window& win : app.windows)
    if (win.shown && std::holds_alternative<ReceptionScene>(win.content)) return &win;
  return nullptr;
}

int indexOf(const ReceptionScene& r, const std::string& convId) {
  for (std::size_t i = 0; i < r.conversations.size(); ++i)
    if (r.conversations[i].id == convId) return static_cast<int>(i);
  return -1;
}

// The box of a reception window is made again: handles to it fail.
void recreateBox(World& w, std::uint32_t windowId) {
  w.tokens.renew(windowKey(windowId) + "/input");
}

// Opens a conversation. With drafts, the box text stays with the conversation
// it was typed in, and the box is made again.
void openAt(World& w, std::uint32_t windowId, ReceptionScene& r, int index) {
  // The index must lie within the list; callers pass one they have just looked up or clamped.
  Conversation& c = r.conversations[static_cast<std::size_t>(index)];
  if (r.knobs.drafts && r.selected != index) {
    // The selection can be unset or point outside the list; then the old box text has no
    // conversation to go to and is replaced.
    if (r.selected && *r.selected >= 0 && *r.selected < static_cast<int>(r.conversations.size()))
      r.conversations[static_cast<std::size_t>(*r.selected)].draft = r.input;
    // The exchange empties the draft, so the text of the open conversation lives only in r.input,
    // which is where boxOf looks for it. With "abc" typed in conversation 0, opening 1 stores
    // "abc" as the draft of 0, and opening 0 again brings it back.
    r.input = std::exchange(c.draft, "");
    recreateBox(w, windowId);
  }
  r.selected = index;
  c.unread = 0;
  w.changed();
}

// The box that holds a conversation's text: the window's while it is open,
// else (with drafts) the conversation's draft.
std::string* boxOf(ReceptionScene& r, Conversation& c) {
  const Conversation* open = openConversation(r);
  // Compared by id. Without drafts a conversation that is not open has no box, so callers must
  // expect nullptr.
  if (open && open->id == c.id) return &r.input;
  return r.knobs.drafts ? &c.draft : nullptr;
}

// Selection moves at once; the header shows the nick a little later.
void select(World& w, std::uint32_t windowId, ReceptionScene& r, int index) {
  openAt(w, windowId, r, index);
  Conversation& c = r.conversations[static_cast<std::size_t>(index)];
  if (!r.knobs.headerFollows) return;
  // The nick is copied because the conversation may have another place in the list when the delay
  // ends.
  w.after(r.delays.header, [windowId, nick = c.nick](World& w) {
    if (ReceptionScene* r = receptionOf(w, windowId)) r->header = nick;
  });
}

// Takes a null scene so that callers can pass on what receptionOf returned and test once. The
// pointer holds only until the list of conversations changes.
Conversation* conversationOf(ReceptionScene* r, const std::string& convId) {
  int i = r ? indexOf(*r, convId) : -1;
  return i < 0 ? nullptr : &r->conversations[static_cast<std::size_t>(i)];
}

// One reply less on its way: the box and the send button take input again.
void doneSending(World& w, std::uint32_t windowId) {
  Window* win = windowOfId(w.scene, windowId);  // shown or not: the reply went on
  if (auto* r = win ? std::get_if<ReceptionScene>(&win->content) : nullptr)
    r->sending = std::max(0, r->sending - 1);
}

// The seller's reply shows in its conversation.
void appendReply(World& w, std::uint32_t windowId, Conversation& c, const std::string& text,
                 Delivery delivery) {
  Message m;
  m.from = Side::seller;
  m.text = text;
  m.delivery = delivery;
  appendMessage(w, windowId, c, std::move(m));
}

// The buyer has the reply.
void reachedBuyer(World& w, std::uint32_t windowId, const Conversation& c,
                  const std::string& text) {
  // Logged before delivered is called, so whatever that call logs comes after "sent".
  w.log({{"type", "sent"}, {"nick", c.nick}, {"text", text}});
  w.delivered(windowId, c, text);
}

// The plain model: the message is sent and the box emptied at once.
void deliver(World& w, std::uint32_t windowId, const std::string& convId, const std::string& text,
             bool clearsBox = true) {
  // Window and conversation are looked up by id, as the send delay has passed since the text was
  // read. clearsBox is false when a sheet had taken the text, because the box was dealt with then.
  ReceptionScene* r = receptionOf(w, windowId);
  Conversation* c = conversationOf(r, convId);
  if (!c) return;
  appendReply(w, windowId, *c, text, Delivery::done);
  if (!clearsBox) {
  } else if (!r->knobs.drafts) {
    // Without drafts the window has one box, and it is emptied whichever conversation is open by
    // now; with drafts only the box of this conversation is.
    r->input.clear();
  } else if (std::string* box = boxOf(*r, *c)) {
    box->clear();
  }
  reachedBuyer(w, windowId, *c, text);
}

// The server's answer about a message the workbench took: delivered (the
// pending mark goes; the box of confirmFirst empties if it still holds the
// text) or, when deliveries fail, marked failed.
void confirm(World& w, std::uint32_t windowId, const std::string& convId, const std::string& text) {
  ReceptionScene* r = receptionOf(w, windowId);
  Conversation* c = conversationOf(r, convId);
  if (!c) return;
  // Messages are matched by text, so of two pending replies "ok" the first in the list is settled
  // first. When none is pending any more, nothing is logged or cleared.
  auto m = std::find_if(c->messages.begin(), c->messages.end(), [&](const Message& m) {
    return m.from == Side::seller && m.delivery == Delivery::pending && m.text == text;
  });
  if (m == c->messages.end()) return;
  if (r->knobs.deliveryFails) {
    m->delivery = Delivery::failed;
    w.log({{"type", "failed"}, {"nick", c->nick}, {"conv", c->id}, {"text", text}});
    return;
  }
  m->delivery = Delivery::done;
  // The comparison protects later typing: if "hi" was sent and the box now reads "hi there", it
  // stays.
  if (std::string* box = boxOf(*r, *c);
      box && r->knobs.sendModel == SendModel::confirmFirst && *box == text)
    box->clear();
  reachedBuyer(w, windowId, *c, text);
}

// The workbench takes a message: it shows at once, marked pending, and the
// server confirms it later. clearFirst empties the box now.
void take(World& w, std::uint32_t windowId, const std::string& convId, const std::string& text) {
  ReceptionScene* r = receptionOf(w, windowId);
  Conversation* c = conversationOf(r, convId);
  if (!c) return;
  appendReply(w, windowId, *c, text, Delivery::pending);
  if (std::string* box = boxOf(*r, *c); box && r->knobs.sendModel == SendModel::clearFirst)
    box->clear();
  w.log({{"type", "taken"}, {"nick", c->nick}, {"conv", c->id}, {"text", text}});
  // Read now, so a change of the knob during the delay does not alter how this message ends. With
  // confirmFirst the box is released only after the server's answer; the other models release it
  // before take is called.
  const bool keepsText = r->knobs.sendModel == SendModel::confirmFirst;
  w.after(r->delays.confirm, [windowId, convId, text, keepsText](World& w) {
    confirm(w, windowId, convId, text);
    if (keepsText) doneSending(w, windowId);
  });
}

// Return in the reception window, or a press of its send button.
void sendInput(World& w, std::uint32_t windowId) {
  ReceptionScene* r = receptionOf(w, windowId);
  if (!r || r->sheet) return;  // a sheet holds the keyboard
  // With a count of 2, two Returns do nothing and the third one works. The sheet test comes first,
  // so a Return under a sheet does not use one up.
  if (r->knobs.loseReturns > 0) {
    --r->knobs.loseReturns;
    return;
  }
  const Conversation* open = openConversation(*r);
  std::string convId = open ? open->id : "";
  std::string text = r->input;
  if (r->knobs.returnSheet) {
    // A copy, so the held text belongs to this one showing and the knob's sheet stays as the scene
    // gave it.
    Sheet sheet = *r->knobs.returnSheet;
    if (sheet.takesText && !text.empty()) {
      sheet.held = text;
      sheet.heldConv = convId;
    }
    w.after(r->delays.send, [windowId, convId, text, sheet = std::move(sheet),
                             sends = r->knobs.returnSheetSends](World& w) {
      ReceptionScene* r = receptionOf(w, windowId);
      if (!r) return;
      r->sheet = sheet;
      // Only the text the sheet took is removed; anything typed during the delay stays in the box.
      if (sheet.held && r->input == *sheet.held) r->input.clear();
      if (sends && !text.empty()) deliver(w, windowId, convId, text, !sheet.held);
    });
    return;
  }
  // Tested after the sheet branch, so Return on an empty box can still raise a sheet, but it sends
  // nothing.
  if (text.empty() || !open) return;
  // Sending shows until the reply is taken; confirmFirst shows it until the
  // server answers (see take).
  ++r->sending;
  if (r->knobs.sendModel == SendModel::plain)
    w.after(r->delays.send, [windowId, convId, text](World& w) {
      doneSending(w, windowId);
      deliver(w, windowId, convId, text);
    });
  else
    w.after(r->delays.send, [windowId, convId, text](World& w) {
      // Released before take, which works on the conversation alone; for confirmFirst the release
      // is left to take.
      ReceptionScene* r = receptionOf(w, windowId);
      if (r && r->knobs.sendModel != SendModel::confirmFirst) doneSending(w, windowId);
      take(w, windowId, convId, text);
    });
}

// A sheet button: its effect, and the sheet goes a little later unless the
// sheet or the button keeps it. "返回修改" puts a held text back into the box.
void pressSheetButton(World& w, std::uint32_t id, int index) {
  ReceptionScene* r = receptionOf(w, id);
  if (!r || !r->sheet) return;
  const Sheet& sheet = *r->sheet;
  // An index outside the buttons gives an empty title instead of reading past the list.
  std::string title = index >= 0 && index < static_cast<int>(sheet.buttons.size())
                          ? sheet.buttons[static_cast<std::size_t>(index)]
                          : "";
  SheetEffect effect;
  // An effect the scene gives for a title wins over the built-in meaning of "返回修改".
  if (auto it = sheet.effects.find(title); it != sheet.effects.end())
    effect = it->second;
  else if (title == "返回修改")
    effect.kind = SheetEffect::Kind::restore;
  if (effect.action) {
    // Here `at` counts from the press, unlike in the timeline: an action at 2 pressed at time 10
    // fires at 12.
    TimedEvent a = *effect.action;
    w.after(a.at, [a](World& w) { fireTimed(w, a); });
  }
  bool closes = sheet.closes && effect.kind != SheetEffect::Kind::keep;
  // A sheet that stays and holds no text has nothing left to do later.
  if (!closes && !sheet.held) return;
  // Kind, text and conversation are copied because `sheet` refers into the window's own sheet,
  // which may be gone or replaced when this runs.
  w.after(r->delays.sheetClose,
          [id, closes, kind = effect.kind, held = sheet.held, heldConv = sheet.heldConv](World& w) {
            ReceptionScene* r = receptionOf(w, id);
            if (!r) return;
            if (closes) r->sheet.reset();
            // The text goes back to the conversation it was typed in, even if another one is open
            // by now. Without drafts such a conversation has no box, and the text is not restored.
            Conversation* c = conversationOf(r, heldConv);
            if (!held || !c) return;
            if (kind == SheetEffect::Kind::restore) {
              if (std::string* box = boxOf(*r, *c)) *box = *held;
            } else if (kind == SheetEffect::Kind::send) {
              deliver(w, id, heldConv, *held, false);
            }
          });
}

void moveSelection(World& w, std::uint32_t windowId, int direction) {
  ReceptionScene* r = receptionOf(w, windowId);
  if (!r || r->sheet || r->conversations.empty()) return;
  if (r->knobs.arrowsNeedListFocus && r->focus != Focus::list) return;
  int n = static_cast<int>(r->conversations.size());
  // With nothing selected the move starts just outside the list: among 5 conversations and a step
  // of 1, down gives -1 + 1 = 0 and up gives 5 - 1 = 4.
  int from = r->selected.value_or(direction > 0 ? -1 : n);
  // A step past the end stops at the last entry: from 3 of 5 with a step of 2, 5 becomes 4.
  int to = std::clamp(from + direction * r->knobs.moveStep, 0, n - 1);
  // At the end of the list the key does nothing; selecting again would clear the unread count and
  // set off another header change.
  if (r->selected && to == *r->selected) return;
  select(w, windowId, *r, to);
}

// A key the app handles: its reception window (with focus routing, only the
// focused window, and Return only while the box has the keyboard) reacts.
void handleKey(World& w, std::int32_t pid, std::uint16_t code, bool down, bool command) {
  App* app = appOfPid(w.scene, pid);
  // Only the key going down acts; its release is logged by keyEvent and has no effect here.
  if (!app || !down) return;
  const bool routed = app->focusRouting;
  // Without routing the first shown reception window reacts even when another window has the
  // focus.
  Window* win = routed ? focusedWindow(*app) : firstReception(*app);
  ReceptionScene* r = win ? std::get_if<ReceptionScene>(&win->content) : nullptr;
  if (!r) return;  // with routing: a dialog or a notice has the keyboard
  if (code == kReturn) {
    if (!routed || r->focus == Focus::input) sendInput(w, win->id);
  } else if (code == kL && command) {
    // Gives the list the keyboard, which the arrow keys need with focus routing or with
    // arrowsNeedListFocus.
    r->focus = Focus::list;
  } else if ((code == kUp || code == kDown) && !command) {
    if (!routed || r->focus == Focus::list) moveSelection(w, win->id, code == kDown ? 1 : -1);
  } else if ((code == kPageUp || code == kPageDown) && !command && !r->sheet) {
    // Positive is up, the same sign performPart uses for its page actions.
    scrollByPages(w, win->id, code == kPageUp ? 1 : -1);
  }
}

// --- the scene's own descriptions ----------------------------------------------

// The description of a raw element inside its window, or nullptr.
json* rawDescription(World& w, const Node& n) {
  Window* win = windowOfId(w.scene, n.window);
  if (!win) return nullptr;
  json* base = nullptr;
  std::string rest;
  // The ref begins with the part of the window the element was described in. That prefix is cut
  // off, 8 characters for "/element" and 11 for "/attributes", and the rest is a JSON pointer into
  // that part.
  if (n.ref.rfind("/element", 0) == 0) {
    if (auto* raw = std::get_if<RawScene>(&win->content)) base = &raw->element;
    rest = n.ref.substr(8);
  } else if (n.ref.rfind("/attributes", 0) == 0) {
    base = &win->attributes;
    rest = n.ref.substr(11);
    // A notice's close button given in its value form lies in the notice.
    auto* notice = std::get_if<NoticeScene>(&win->content);
    // Used only when the window's attributes have no AXCloseButton of their own, as those come
    // first.
    if (notice && notice->closeButton.is_object() && rest.rfind("/AXCloseButton", 0) == 0 &&
        !win->attributes.contains("AXCloseButton")) {
      base = &notice->closeButton;
      // "/AXCloseButton" is 14 characters long, so "/AXCloseButton/x" becomes "/value/x" inside
      // the notice's description.
      rest = "/value" + rest.substr(14);
    }
  }
  if (!base) return nullptr;
  try {
    json::json_pointer p(rest);
    // Asked first because indexing a mutable json by pointer would create what is not there and so
    // change the scene.
    if (!base->contains(p)) return nullptr;
    json& d = (*base)[p];
    return d.is_object() ? &d : nullptr;
  } catch (const json::exception&) {
    return nullptr;
  }
}

std::int32_t pressRaw(World& w, const Node& n) {
  json* d = rawDescription(w, n);
  if (!d || !d->contains("press")) return axerr::success;
  const json& p = (*d)["press"];
  // The result is returned at once whatever the delayed change does, so a press can report an
  // error and still change the scene.
  std::int32_t result = p.value("result", 0);
  if (p.contains("set")) {
    w.after(p.value("delay", 0.0),
            [pointer = p["set"].get<std::string>(), value = p["value"]](World& w) {
              // The press has already returned its result, so a patch that fails can only be told
              // in the log.
              std::string error = w.patch(pointer, value);
              if (!error.empty()) w.log({{"type", "error"}, {"what", error}});
            });
  }
  return result;
}

void hideWindow(World& w, std::uint32_t windowId) {
  if (Window* win = windowOfId(w.scene, windowId)) {
    // The window stays in the scene, only hidden: buildTree passes it over, and a workbench button
    // can show a reception window again. Its flags go before refocus runs, so that it is no longer
    // marked as main or focused by then.
    win->shown = false;
    win->main = win->focused = false;
  }
  for (App& app : w.scene.apps)
    for (const Window& x : app.windows)
      if (x.id == windowId) return refocus(app);
}

std::int32_t pressPart(World& w, const Node& n) {
  const std::uint32_t id = n.window;
  Window* win = windowOfId(w.scene, id);
  switch (n.part) {
    case Part::entry:
      if (ReceptionScene* r = receptionOf(w, id)) {
        // The entry is found by conversation id, since its place may have shifted since the tree
        // was built. If it is gone the press still succeeds and the list still takes the focus.
        int i = indexOf(*r, n.ref);
        if (i >= 0) select(w, id, *r, i);
        r->focus = Focus::list;
      }
      return axerr::success;
    case Part::sendButton:
      sendInput(w, id);
      return axerr::success;
    case Part::sheetButton:
      pressSheetButton(w, id, n.index);
      return axerr::success;
    case Part::workbenchButton: {
      const auto* wb = win ? std::get_if<WorkbenchScene>(&win->content) : nullptr;
      if (!wb) return axerr::success;
      // A refusal code is returned before acts is looked at. A button that does not act reports
      // success all the same, so the caller sees no difference until no window appears.
      if (wb->press.refuse) return wb->press.refuse;
      if (!wb->press.acts) return axerr::success;
      w.after(wb->openDelay, [pid = n.pid](World& w) {
        App* app = appOfPid(w.scene, pid);
        if (!app) return;
        // Takes the first hidden reception window of the same application; if there is none,
        // nothing happens.
        for (Window& x : app->windows)
          if (!x.shown && std::holds_alternative<ReceptionScene>(x.content)) {
            // Cleared on all windows first, so that the opened one ends up as the only main and
            // focused window.
            for (Window& other : app->windows) other.main = other.focused = false;
            x.shown = true;
            x.main = x.focused = true;
            return;
          }
      });
      return axerr::success;
    }
    case Part::noticeClose:
    case Part::dialogButton: {
      // Stays at no delay and no closing if the window is neither a notice nor a dialog; the press
      // then succeeds without effect.
      double delay = 0;
      bool closes = false;
      if (const auto* nt = win ? std::get_if<NoticeScene>(&win->content) : nullptr) {
        closes = nt->closes;
        delay = nt->closeDelay;
      } else if (const auto* d = win ? std::get_if<DialogScene>(&win->content) : nullptr) {
        closes = d->closes;
        delay = d->closeDelay;
      }
      if (closes) w.after(delay, [id](World& w) { hideWindow(w, id); });
      return axerr::success;
    }
    case Part::closeButton:
      // Acts at once, unlike the close buttons of notices and dialogs, which wait for their delay.
      hideWindow(w, id);
      return axerr::success;
    case Part::minimizeButton:
      if (win) win->minimized = true;
      return axerr::success;
    case Part::raw:
      return pressRaw(w, n);
    default:
      return axerr::success;
  }
}

// An action the element lists, performed.
std::int32_t performPart(World& w, const Node& n, std::string_view action) {
  if (action == "AXPress") return pressPart(w, n);
  if (n.part == Part::messageArea && action == "AXScrollUpByPage") scrollByPages(w, n.window, 1);
  if (n.part == Part::messageArea && action == "AXScrollDownByPage") scrollByPages(w, n.window, -1);
  return axerr::success;
}

// --- writes --------------------------------------------------------------------

// What the workbench trims from a written reply: spaces, tabs, line breaks,
// the ideographic space and the no-break space.
std::string trimmed(std::string_view s) {
  // Spaces are compared as whole UTF-8 sequences: the ideographic space takes three bytes, and
  // trimming byte by byte could cut a neighbouring character apart.
  static const std::string_view spaces[] = {" ", "\t", "\n", "\r", "\u3000", "\u00a0"};
  // Takes one space off the chosen end and tells whether it did, so the loops below run until that
  // end is clear, whatever the mix of spaces.
  auto strip = [&](bool front) {
    for (std::string_view sp : spaces) {
      bool at = front ? s.starts_with(sp) : s.ends_with(sp);
      if (at) {
        s = front ? s.substr(sp.size()) : s.substr(0, s.size() - sp.size());
        return true;
      }
    }
    return false;
  };
  while (strip(true)) {
  }
  while (strip(false)) {
  }
  return std::string(s);
}

// A pointer, so that callers can tell "not a boolean" (nullptr) from false. The integer 1 is not
// taken for true.
const bool* boolOf(const AxValue& v) {
  static const bool yes = true, no = false;
  const AxNumber* n = v.get<AxNumber>();
  if (!n || n->kind != AxNumber::Kind::boolean) return nullptr;
  return n->isTrue() ? &yes : &no;
}

// Setting the flag on one window of an application clears it on the others.
std::int32_t windowFlag(World& w, std::uint32_t id, bool Window::*flag, const AxValue& v) {
  const bool* b = boolOf(v);
  if (!b) return axerr::illegalArgument;
  for (App& app : w.scene.apps)
    for (Window& win : app.windows)
      if (win.id == id) {
        // The others are cleared before this one is set. Writing false changes this window alone,
        // so an application can end up with no flagged window.
        if (*b)
          for (Window& other : app.windows) other.*flag = false;
        win.*flag = *b;
        return axerr::success;
      }
  return axerr::invalidElement;
}

std::int32_t writeFocus(ReceptionScene* r, Focus part, const AxValue& v) {
  const bool* b = boolOf(v);
  if (!b) return axerr::illegalArgument;
  if (!r) return axerr::success;
  // Refuses false as well as true, but only for the box; the list and the search field still take
  // the focus.
  if (part == Focus::input && r->knobs.inputFocusRefused) return axerr::cannotComplete;
  // False gives up the focus only if this part has it: written to the search field while the box
  // is focused, it leaves the box focused.
  if (*b)
    r->focus = part;
  else if (r->focus == part)
    r->focus = Focus::none;
  return axerr::success;
}

// A text range as the seam carries it: [location, length], whole numbers.
std::int32_t writeSelection(ReceptionScene* r, const AxValue& v) {
  const AxList* l = v.get<AxList>();
  if (!l || l->size() != 2) return axerr::illegalArgument;
  const AxNumber* at = (*l)[0].get<AxNumber>();
  const AxNumber* length = (*l)[1].get<AxNumber>();
  // [3, 0] is taken as a caret after three units, while [-1, 2] and [3.0, 0] are refused. The form
  // is checked before the window, so a bad range is an illegal argument even when no reception
  // window is shown.
  if (!at || !length || at->kind != AxNumber::Kind::integer ||
      length->kind != AxNumber::Kind::integer || at->integer < 0 || length->integer < 0)
    return axerr::illegalArgument;
  if (!r) return axerr::cannotComplete;
  r->selectionAt = at->integer;
  r->selectionLength = length->integer;
  return axerr::success;
}

std::int32_t writeRaw(World& w, const Node& n, std::string_view name, const AxValue& v) {
  if (std::find(n.settable.begin(), n.settable.end(), name) == n.settable.end())
    return axerr::attributeUnsupported;
  // An encoded element is only a token, which describes nothing a scene could load, so a value
  // holding one is refused at any depth of its lists. dump throws on ill-formed UTF-8;
  // writeAttribute has ruled that out before coming here.
  json encoded = encodeValue(v);
  if (encoded.dump().find("\"element\"") != std::string::npos) return axerr::illegalArgument;
  json* d = rawDescription(w, n);
  if (!d) return axerr::cannotComplete;
  (*d)["attributes"][std::string(name)] = encoded;
  return axerr::success;
}

std::int32_t writePart(World& w, const Node& n, std::string_view name, const AxValue& v) {
  // nullptr when the window is hidden or is no reception window, so each case below has to allow
  // for that.
  ReceptionScene* r = receptionOf(w, n.window);
  switch (n.part) {
    case Part::input:
      if (name == "AXFocused") return writeFocus(r, Focus::input, v);
      if (name == "AXValue") {
        const std::string* s = v.get<std::string>();
        if (!s) return axerr::illegalArgument;
        if (!r) return axerr::cannotComplete;
        // A refused write returns before the caret is touched, so text and selection both stay as
        // they were.
        switch (r->knobs.inputWrite) {
          case WriteRule::refuse:
            return axerr::failure;
          case WriteRule::trim:
            r->input = trimmed(*s);
            break;
          case WriteRule::accept:
            r->input = *s;
            break;
        }
        // A written text leaves the caret at its end.
        r->selectionAt = utf16Length(r->input);
        // No length means a caret and no selected text. Its place counts UTF-16 units, so after
        // "你好" it is 2, not the 6 bytes of the string.
        r->selectionLength = 0;
        return axerr::success;
      }
      if (name == "AXSelectedTextRange") return writeSelection(r, v);
      return axerr::attributeUnsupported;
    case Part::search:
      if (name == "AXFocused") return writeFocus(r, Focus::search, v);
      // A string is accepted but stored nowhere, so the write reports success and leaves the scene
      // unchanged.
      return name == "AXValue" && v.get<std::string>() ? axerr::success
                                                       : axerr::attributeUnsupported;
    case Part::entry:
      if (name == "AXFocused") return writeFocus(r, Focus::list, v);
      if (name == "AXSelected") {
        const bool* b = boolOf(v);
        if (!b) return axerr::illegalArgument;
        // Writing false succeeds without effect: a conversation is left only by selecting another.
        if (*b && r) {
          int i = indexOf(*r, n.ref);
          if (i >= 0) select(w, n.window, *r, i);
        }
        return axerr::success;
      }
      return axerr::attributeUnsupported;
    case Part::window:
      if (name == "AXMain") return windowFlag(w, n.window, &Window::main, v);
      if (name == "AXFocused") return windowFlag(w, n.window, &Window::focused, v);
      if (name == "AXMinimized") {
        const bool* b = boolOf(v);
        if (!b) return axerr::illegalArgument;
        if (Window* win = windowOfId(w.scene, n.window)) win->minimized = *b;
        return axerr::success;
      }
      return axerr::attributeUnsupported;
    case Part::app: {
      App* app = appOfPid(w.scene, n.pid);
      if (!app) return axerr::invalidElement;
      if (name == "AXFocusedWindow") {
        const Element* e = v.get<Element>();
        const Node* target = e ? w.tree().find(e->token()) : nullptr;
        // Only a window of this same application will do. Elements inside a window carry its id
        // too, so the key is compared as well: "win1/input" is not "win1".
        if (!target || target->pid != n.pid || target->key != windowKey(target->window))
          return axerr::illegalArgument;
        // Sets the flag on every window in one pass, which leaves the target as the only focused
        // one; the main flag is not touched.
        for (Window& x : app->windows) x.focused = x.id == target->window;
        return axerr::success;
      }
      if (name == "AXFrontmost") {
        const bool* b = boolOf(v);
        if (!b) return axerr::illegalArgument;
        // True makes this the only active application; false just deactivates it and puts no other
        // in front.
        if (*b)
          for (App& other : w.scene.apps) other.active = other.pid == n.pid;
        else
          app->active = false;
        return axerr::success;
      }
      return axerr::attributeUnsupported;
    }
    case Part::scrollBar: {
      if (name != "AXValue") return axerr::attributeUnsupported;
      const AxNumber* x = v.get<AxNumber>();
      // NaN and the infinities are stopped here, before the value can reach the scroll position.
      if (!x || x->kind == AxNumber::Kind::boolean || !std::isfinite(x->value))
        return axerr::illegalArgument;
      scrollToValue(w, n.window, x->value);
      return axerr::success;
    }
    case Part::raw:
      return writeRaw(w, n, name, v);
    default:
      // Buttons and the like take focus without showing it.
      return name == "AXFocused" && boolOf(v) ? axerr::success : axerr::attributeUnsupported;
  }
}

// --- the timeline ---------------------------------------------------------------

struct Found {
  // Three outcomes: r is null when no reception window is shown, index is -1 when there is a
  // window but no such nick, otherwise both are set. The pointer holds until the scene changes.
  std::uint32_t window = 0;
  ReceptionScene* r = nullptr;
  int index = -1;
};

Found findNick(World& w, const std::string& nick) {
  Found any;
  for (App& app : w.scene.apps)
    for (Window& win : app.windows)
      if (auto* r = std::get_if<ReceptionScene>(&win.content); r && win.shown) {
        for (std::size_t i = 0; i < r->conversations.size(); ++i)
          if (r->conversations[i].nick == nick) return {win.id, r, static_cast<int>(i)};
        // Remembers the first shown reception window while the search goes on, so that a new buyer
        // has a window to appear in.
        if (!any.r) any = {win.id, r, -1};
      }
  return any;
}

// A buyer writes: the conversation moves to the top of the list (made if it
// is new) and the selection stays on the conversation it was on.
void arrive(World& w, const std::string& nick, const Message& m) {
  Found f = findNick(w, nick);
  if (!f.r) return;
  ReceptionScene& r = *f.r;
  const Conversation* open = openConversation(r);
  // The id is copied because the erase below shifts the conversations, and `open` points into that
  // list.
  std::string openId = open ? open->id : "";
  Conversation c;
  if (f.index >= 0) {
    c = std::move(r.conversations[static_cast<std::size_t>(f.index)]);
    r.conversations.erase(r.conversations.begin() + f.index);
  } else {
    c.nick = nick;
    // Takes the lowest free number: with "c0" and "c2" in the list, the new conversation becomes
    // "c1".
    for (int n = 0; c.id.empty(); ++n)
      if (indexOf(r, "c" + std::to_string(n)) < 0) c.id = "c" + std::to_string(n);
  }
  appendMessage(w, f.window, c, m);
  // A message in the open conversation counts as read at once.
  if (c.id != openId) ++c.unread;
  r.conversations.insert(r.conversations.begin(), std::move(c));
  // Positions have shifted, so the selection is found again by id: with 0 open, an arrival in
  // conversation 2 moves the open one to 1.
  if (!openId.empty()) r.selected = indexOf(r, openId);
}

// Whether every text in the value is well-formed UTF-8 (a platform string
// cannot hold anything else).
bool wellFormed(const AxValue& v) {
  // Repair leaves well-formed text unchanged, so any difference means the text was ill-formed.
  if (const auto* s = v.get<std::string>()) return repairUtf8(*s) == *s;
  if (const auto* l = v.get<AxList>())
    return std::all_of(l->begin(), l->end(), [](const AxValue& x) { return wellFormed(x); });
  if (const auto* o = v.get<AxOther>()) return repairUtf8(o->kind) == o->kind;
  return true;
}

// Whether every text in the value is one a scene may hold: the workbench
// takes no longer text, or its state would no longer load as a scene.
bool fitsScene(const AxValue& v) {
  if (const auto* s = v.get<std::string>()) return s->size() <= maxTextBytes;
  if (const auto* l = v.get<AxList>())
    return std::all_of(l->begin(), l->end(), [](const AxValue& x) { return fitsScene(x); });
  if (const auto* o = v.get<AxOther>()) return o->kind.size() <= maxTextBytes;
  return true;
}

// Cuts every text longer than a scene may hold to that length (at a
// character's start); whether any was cut.
bool cutLongTexts(json& j) {
  if (j.is_string()) {
    std::string& s = j.get_ref<std::string&>();
    if (s.size() <= maxTextBytes) return false;
    // s[end] is the first byte to go; while it is a continuation byte the cut moves back to where
    // its character starts. With a limit of 10 and three-byte characters, byte 10 lies inside the
    // fourth character, so the cut falls at 9 and three whole characters stay.
    std::size_t end = maxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xc0) == 0x80) --end;
    s.resize(end);
    return true;
  }
  // The recursive call stands before the ||, so every item is still visited after one has been
  // cut.
  bool cut = false;
  if (j.is_structured())
    for (json& x : j) cut = cutLongTexts(x) || cut;
  return cut;
}

// A value as the log shows it, ill-formed text repaired.
json loggable(const AxValue& v) {
  if (wellFormed(v)) return encodeValue(v);
  // Dumping with the replace handler puts U+FFFD where bytes are ill-formed, and parsing gives the
  // value back as JSON; a plain dump would throw on such text.
  return json::parse(encodeValue(v).dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

void keyEvent(World& w, std::int32_t pid, std::uint16_t code, bool down,
              std::optional<std::uint64_t> flags) {
  json entry = {{"type", "key"},
                {"pid", pid},
                {"code", code},
                {"down", down},
                {"flags", flags ? json(*flags) : json(nullptr)}};
  Incoming e;
  e.on = Trigger::On::key;
  e.pid = pid;
  e.code = code;
  e.down = down;
  // Without flags the key counts as pressed without Command.
  e.command = flags && (*flags & kFlagCommand);
  e.isReturn = code == kReturn && down;
  // A key has no result code to give back, so the closure returns nullopt, unlike those for
  // presses and writes.
  receive(w, e, std::move(entry), [e](World& w) -> std::optional<std::int32_t> {
    handleKey(w, e.pid, e.code, e.down, e.command);
    return std::nullopt;
  });
  followHistory(w);
  w.changed();
}

std::int32_t pressElement(World& w, const Node& n, std::string_view action) {
  json entry = {
      {"type", "press"},          {"element", n.token},         {"path", n.key},
      {"role", n.text("AXRole")}, {"title", n.text("AXTitle")}, {"action", repairUtf8(action)}};
  Incoming e;
  e.on = Trigger::On::press;
  e.pid = n.pid;
  // A press of the send button is marked like a Return, as both end in sendInput.
  e.isReturn = n.part == Part::sendButton && action == "AXPress";
  e.window = n.window;
  e.token = n.token;
  e.path = n.key;
  e.title = n.text("AXTitle");
  std::int32_t result =
      receive(w, e, std::move(entry),
              [target = n, action = std::string(action)](World& w) -> std::optional<std::int32_t> {
                if (!w.tree().find(target.token))
                  return axerr::invalidElement;  // gone while queued
                const auto& names = target.actions.names;
                // The names are trusted only if reading them succeeded, so an element whose
                // actions fail to read supports no action.
                if (target.actions.err != axerr::success ||
                    std::find(names.begin(), names.end(), action) == names.end())
                  return axerr::actionUnsupported;
                return performPart(w, target, action);
              });
  followHistory(w);
  w.changed();
  return result;
}

std::int32_t writeAttribute(World& w, const Node& n, std::string_view name, const AxValue& value) {
  json entry = {{"type", "set"},
                {"element", n.token},
                {"path", n.key},
                {"role", n.text("AXRole")},
                {"title", n.text("AXTitle")},
                {"name", repairUtf8(name)},
                {"value", loggable(value)}};
  // A text too long to take is logged as far as the limit, so that the log
  // too stays within what one reply can carry.
  if (cutLongTexts(entry["value"])) entry["valueCut"] = true;
  Incoming e;
  e.on = Trigger::On::write;
  e.pid = n.pid;
  e.window = n.window;
  e.token = n.token;
  e.path = n.key;
  e.name = std::string(name);
  std::int32_t result =
      receive(w, e, std::move(entry),
              [target = n, name = e.name, value](World& w) -> std::optional<std::int32_t> {
                if (!w.tree().find(target.token)) return axerr::invalidElement;
                // Checked inside the closure, so a refused text has its log entry all the same.
                // Ill-formed or overlong text is turned away before writePart and does not reach
                // the scene.
                return wellFormed(value) && fitsScene(value) ? writePart(w, target, name, value)
                                                             : axerr::illegalArgument;
              });
  followHistory(w);
  w.changed();
  return result;
}

void fireTimed(World& w, const TimedEvent& e) {
  switch (e.kind) {
    case TimedEvent::Kind::select: {
      Found f = findNick(w, e.nick);
      if (f.index < 0) return;
      // Opens the conversation and sets the header in the same step, without the delay and
      // regardless of the headerFollows knob that a user's selection obeys.
      openAt(w, f.window, *f.r, f.index);
      f.r->header = e.nick;
      return;
    }
    case TimedEvent::Kind::set: {
      std::string error = w.patch(e.pointer, e.value);
      if (!error.empty()) w.log({{"type", "error"}, {"what", error}});
      return;
    }
    case TimedEvent::Kind::arrive:
      arrive(w, e.nick, e.message);
      return;
    case TimedEvent::Kind::rebuild: {
      Found f = findNick(w, "");
      if (!f.r) return;
      // "input" renews the box alone; any other word renews the window with everything below it.
      // The scene keeps its contents and only the tokens change, so handles held from before fail.
      if (e.rebuild == "input")
        recreateBox(w, f.window);
      else
        w.tokens.renew(windowKey(f.window));
      w.changed();
      return;
    }
  }
}

void planTimeline(World& w) {
  const std::vector<TimedEvent>& timeline = w.scene.timeline;
  // timelinePlanned counts the events already handed to the agenda, so a later call plans only
  // those added since. It is lowered if the timeline has become shorter: 5 planned and 3 left
  // gives 3.
  w.timelinePlanned = std::min(w.timelinePlanned, timeline.size());
  for (; w.timelinePlanned < timeline.size(); ++w.timelinePlanned) {
    const TimedEvent& e = timeline[w.timelinePlanned];
    // An event whose time has passed is planned for now: at 2 with the clock at 3, it fires at 3.
    // The event is copied, as the timeline may change before it fires.
    w.agenda.plan(std::max(w.nowMicros, toMicros(e.at)), [e](World& w) { fireTimed(w, e); });
  }
}

}  // namespace dunlin::sim
