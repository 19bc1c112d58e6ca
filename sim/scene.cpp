/*
 * Turns a JSON scene document into a Scene and back, and looks up apps and windows in a Scene.
 * Parsing runs downwards: parseScene hands every app to readApp, which hands its windows to
 * readWindow, which picks a reader by the window's kind. At wraps a JSON value, and a bad value is
 * reported through the At it was read from. Ids the document leaves out are filled in only once
 * their neighbours have been read. Writing mirrors this from sceneToJson down, with the same key
 * names, and spells out most defaults; a new field therefore needs a line in both halves.
 */
#include "scene.h"

#include <limits>
#include <set>

#include "ax_json.h"
#include "desktop.h"
#include "json_read.h"
#include "raw_element.h"
#include "scene_events.h"
#include "scene_limits.h"

namespace dunlin::sim {
namespace {

using nlohmann::json;

// Bounds handed to At::integer, which works in 64 bits, so that the casts to 32 bits after it
// cannot lose anything.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// --- reading -----------------------------------------------------------------

json defaultSession() {
  // Used only when the document has no "session" key. A session that is given replaces this one
  // whole; the two are not merged.
  return {{"kCGSSessionOnConsoleKey", true},
          {"kCGSSessionLoginDoneKey", true},
          {"kCGSSessionUserNameKey", "seller"}};
}

// Turns an explicit null into nullopt and reads anything else as text. Callers test for the key
// first where a missing key must mean something different from null.
std::optional<std::string> optionalText(const At& a) {
  if (a.v.is_null()) return std::nullopt;
  return a.text();
}

// Keeps three cases apart: a missing key gives the fallback, null gives no selection, and a number
// must be an index into a list of `count` entries. With three entries, 0 to 2 are accepted.
std::optional<int> optionalIndex(const At& obj, std::string_view key, std::size_t count,
                                 std::optional<int> fallback) {
  if (!obj.has(key)) return fallback;
  At a = obj[key];
  if (a.v.is_null()) return std::nullopt;
  // Needed before the range check: with an empty list the range would run from 0 to -1. Null has
  // already been accepted above, so an empty list can still say that nothing is selected.
  if (count == 0) a.fail("there is nothing to select");
  return static_cast<int>(a.integer(0, static_cast<std::int64_t>(count) - 1));
}

// Reads one chat message, both for a conversation's list and for an "arrive" event in the
// timeline. Sender and delivery are matched against fixed words, so a misspelt word fails instead
// of falling back to the default.
Message readMessage(const At& a) {
  a.object({"from", "time", "text", "picture", "size", "product", "delivery"});
  Message m;
  std::string from = textOr(a, "from", "buyer");
  if (from == "seller")
    m.from = Side::seller;
  else if (from != "buyer")
    a["from"].fail("must be \"buyer\" or \"seller\"");
  m.time = textOr(a, "time", "");
  // Each has() counts as 0 or 1, so the sum is the number of bodies given. A message with both
  // "text" and "picture" gives 2 and is refused, as is one with none.
  int kinds = a.has("text") + a.has("picture") + a.has("product");
  if (kinds != 1) a.fail("needs exactly one of \"text\", \"picture\", \"product\"");
  if (a.has("text")) m.text = a["text"].text();
  if (a.has("picture")) m.picture = static_cast<std::uint32_t>(a["picture"].integer(0, 0xffffffff));
  if (a.has("size")) {
    // Tests whether a picture was given, not its seed, so a picture with seed 0 may have a size.
    // This relies on "picture" having been read first. Without "size" the message keeps its
    // default width and height.
    if (!m.picture) a["size"].fail("belongs to a picture");
    if (a["size"].size() != 2) a["size"].fail("must be [width, height]");
    m.pictureWidth = a["size"][0].number();
    m.pictureHeight = a["size"][1].number();
    if (m.pictureWidth <= 0 || m.pictureHeight <= 0) a["size"].fail("must be positive");
  }
  if (a.has("product")) {
    At p = a["product"];
    p.object({"title", "price", "seed"});
    // Only the title is required. A missing price becomes an empty string and a missing seed
    // becomes 1.
    m.product =
        Product{p["title"].text(), textOr(p, "price", ""),
                p.has("seed") ? static_cast<std::uint32_t>(p["seed"].integer(0, 0xffffffff)) : 1u};
  }
  std::string delivery = textOr(a, "delivery", "done");
  if (delivery == "pending")
    m.delivery = Delivery::pending;
  else if (delivery == "failed")
    m.delivery = Delivery::failed;
  else if (delivery != "done")
    a["delivery"].fail("must be \"done\", \"pending\" or \"failed\"");
  return m;
}

// Reads a sheet, either the one open at the start or the one the "returnSheet" knob describes;
// both share this format. Without further keys a sheet closes and takes no text.
Sheet readSheet(const At& a) {
  a.object({"texts", "buttons", "closes", "takesText", "held", "heldConv", "effects"});
  Sheet s;
  s.texts = textsOr(a, "texts");
  s.buttons = textsOr(a, "buttons");
  s.closes = flagOr(a, "closes", true);
  s.takesText = flagOr(a, "takesText", false);
  if (a.has("held")) s.held = optionalText(a["held"]);
  s.heldConv = textOr(a, "heldConv", "");
  if (a.has("effects")) s.effects = readSheetEffects(a["effects"]);
  return s;
}

// A missing key and an explicit null both mean no sheet. sheetToJson writes null for that case, so
// the result reads back the same.
std::optional<Sheet> optionalSheet(const At& obj, std::string_view key) {
  if (!obj.has(key) || obj[key].v.is_null()) return std::nullopt;
  return readSheet(obj[key]);
}

// Takes the number of messages because the document says how many are loaded while the struct
// stores how many are not. The conversation's messages must therefore be read before its history.
HistoryPaging readHistory(const At& a, std::size_t messages) {
  a.object({"loaded", "page", "delayMs"});
  HistoryPaging h;
  const auto most = static_cast<std::int64_t>(maxListEntries);
  if (a.has("loaded")) {
    const auto loaded = static_cast<std::size_t>(a["loaded"].integer(0, most));
    // With 100 messages and "loaded" 30, 70 stay unloaded. With "loaded" 200 the min caps it at
    // 100 and the result is 0; without the cap the unsigned subtraction would wrap to a huge
    // number.
    h.unloaded = messages - std::min(messages, loaded);
  }
  if (a.has("page")) h.page = static_cast<int>(a["page"].integer(1, most));
  if (a.has("delayMs")) {
    h.delayMs = a["delayMs"].number();
    // Written as a negated "inside the range" so that a NaN, which fails every comparison, is
    // refused too. readScroll uses the same form.
    if (!(h.delayMs >= 0 && h.delayMs <= maxHistoryDelayMs))
      a["delayMs"].fail("must be from 0 to " + std::to_string(maxHistoryDelayMs));
  }
  return h;
}

double readScroll(const At& a) {
  const double points = a.number();
  if (!(points >= 0 && points <= maxScrollPoints))
    a.fail("must be from 0 to " + std::to_string(maxScrollPoints) + " points");
  return points;
}

// Builds the content of a reception window. The order matters: accounts come before the account
// index, and conversations before the selected index and the header, because the later values are
// checked against or derived from the earlier ones. `title` is changed only when the window gave
// none.
ReceptionScene readReception(const At& a, std::string& title, bool hasTitle) {
  ReceptionScene r;
  r.accounts = textsOr(a, "accounts");
  // The first account is the default when there is one. With no accounts the fallback is nullopt,
  // so leaving the key out is not an error.
  r.account = optionalIndex(a, "account", r.accounts.size(),
                            r.accounts.empty() ? std::nullopt : std::optional<int>(0));
  r.status = textOr(a, "status", "在线");
  if (a.has("conversations")) {
    At cs = a["conversations"];
    // Holds the ids written in the document first, and then the generated ones as well, so that
    // ids stay unique within this window.
    std::set<std::string> ids;
    for (std::size_t i = 0, n = cs.size(); i < n; ++i) {
      At c = cs[i];
      c.object({"id", "nick", "unread", "preview", "time", "info", "messages", "draft", "history",
                "scroll"});
      Conversation conv;
      if (c.has("id")) {
        conv.id = c["id"].text();
        if (conv.id.empty()) c["id"].fail("must not be empty");
        if (!ids.insert(conv.id).second) c["id"].fail("is used twice");
      }
      conv.nick = c["nick"].text();
      conv.unread = c.has("unread") ? static_cast<int>(c["unread"].integer(0, 1000000)) : 0;
      if (c.has("preview")) conv.preview = c["preview"].text();
      if (c.has("time")) conv.time = c["time"].text();
      conv.info = textsOr(c, "info");
      conv.draft = textOr(c, "draft", "");
      if (c.has("messages"))
        for (std::size_t k = 0, m = c["messages"].size(); k < m; ++k)
          conv.messages.push_back(readMessage(c["messages"][k]));
      if (c.has("history")) conv.history = readHistory(c["history"], conv.messages.size());
      if (c.has("scroll")) conv.scroll = readScroll(c["scroll"]);
      r.conversations.push_back(std::move(conv));
    }
    // Conversations without an id get the first free "c<n>".
    int next = 0;
    // Runs after the whole list has been read, since a later conversation may claim an id such as
    // "c0" itself. For ids "c1", none, none, the two gaps become "c0" and "c2".
    for (Conversation& conv : r.conversations) {
      if (!conv.id.empty()) continue;
      while (ids.count("c" + std::to_string(next))) ++next;
      conv.id = "c" + std::to_string(next++);
      ids.insert(conv.id);
    }
  }
  r.selected = optionalIndex(a, "selected", r.conversations.size(),
                             r.conversations.empty() ? std::nullopt : std::optional<int>(0));
  // Points into r.conversations, which must not grow or shrink while the pointer is in use. It
  // serves only to give the header its default, the nick of the selected conversation.
  const Conversation* open =
      r.selected ? &r.conversations[static_cast<std::size_t>(*r.selected)] : nullptr;
  // An explicit header wins even when it differs from the selected conversation's nick, so a scene
  // can start with the two out of step.
  r.header = textOr(a, "header", open ? open->nick : "");
  r.input = textOr(a, "input", "");
  if (a.has("selection")) {
    At sel = a["selection"];
    if (!sel.v.is_array() || sel.v.size() != 2) sel.fail("must be [location, length]");
    r.selectionAt = sel[std::size_t{0}].integer(0, 1000000000);
    r.selectionLength = sel[std::size_t{1}].integer(0, 1000000000);
  }
  if (a.has("sending")) r.sending = static_cast<int>(a["sending"].integer(0, 1000000));
  std::string focus = textOr(a, "focus", "none");
  if (focus == "input")
    r.focus = Focus::input;
  else if (focus == "list")
    r.focus = Focus::list;
  else if (focus == "search")
    r.focus = Focus::search;
  else if (focus != "none")
    a["focus"].fail("must be \"none\", \"input\", \"list\" or \"search\"");
  r.sheet = optionalSheet(a, "sheet");
  if (!a.has("side"))
    r.side = std::vector<std::string>{};
  else if (!a["side"].v.is_null())
    r.side = a["side"].texts();

  // Knobs change how the simulated window behaves. When the whole block is missing, the defaults
  // of the struct apply, not the fallbacks named here; keep the two in agreement when changing
  // one.
  if (a.has("knobs")) {
    At k = a["knobs"];
    k.object({"inputWrite", "inputFocus", "loseReturns", "returnSheet", "returnSheetSends",
              "headerFollows", "moveStep", "arrowsNeedListFocus", "badgeElements", "sendModel",
              "deliveryFails", "drafts"});
    std::string w = textOr(k, "inputWrite", "accept");
    if (w == "trim")
      r.knobs.inputWrite = WriteRule::trim;
    else if (w == "refuse")
      r.knobs.inputWrite = WriteRule::refuse;
    else if (w != "accept")
      k["inputWrite"].fail("must be \"accept\", \"trim\" or \"refuse\"");
    std::string f = textOr(k, "inputFocus", "accept");
    if (f != "accept" && f != "refuse") k["inputFocus"].fail("must be \"accept\" or \"refuse\"");
    r.knobs.inputFocusRefused = f == "refuse";
    r.knobs.loseReturns =
        k.has("loseReturns") ? static_cast<int>(k["loseReturns"].integer(0, 1000000)) : 0;
    r.knobs.returnSheet = optionalSheet(k, "returnSheet");
    r.knobs.returnSheetSends = flagOr(k, "returnSheetSends", false);
    r.knobs.headerFollows = flagOr(k, "headerFollows", true);
    r.knobs.moveStep = k.has("moveStep") ? static_cast<int>(k["moveStep"].integer(1, 1000)) : 1;
    r.knobs.arrowsNeedListFocus = flagOr(k, "arrowsNeedListFocus", false);
    r.knobs.badgeElements = flagOr(k, "badgeElements", true);
    std::string model = textOr(k, "sendModel", "plain");
    if (model == "clearFirst")
      r.knobs.sendModel = SendModel::clearFirst;
    else if (model == "confirmFirst")
      r.knobs.sendModel = SendModel::confirmFirst;
    else if (model != "plain")
      k["sendModel"].fail("must be \"plain\", \"clearFirst\" or \"confirmFirst\"");
    r.knobs.deliveryFails = flagOr(k, "deliveryFails", false);
    r.knobs.drafts = flagOr(k, "drafts", false);
  }
  if (a.has("delays")) {
    At d = a["delays"];
    d.object({"send", "header", "sheetClose", "confirm"});
    // The fallback is the value already in the struct, so a "delays" object that names only "send"
    // leaves the other delays as they were.
    r.delays.send = secondsOr(d, "send", r.delays.send);
    r.delays.header = secondsOr(d, "header", r.delays.header);
    r.delays.sheetClose = secondsOr(d, "sheetClose", r.delays.sheetClose);
    r.delays.confirm = secondsOr(d, "confirm", r.delays.confirm);
    if (r.delays.confirm > 3600) d["confirm"].fail("must be at most 3600");
  }
  if (a.has("reading")) r.reading = readReading(a["reading"]);
  // With a first account "shop" the title becomes "shop-接待中心"; with no accounts it is only "接待中心".
  if (!hasTitle) title = r.accounts.empty() ? "接待中心" : r.accounts.front() + "-接待中心";
  return r;
}

// Reads what a press on the workbench button does: "opens" acts, "never" does nothing, and a
// number makes the press fail with that code. The second member is 0 when there is no error.
PressRule readPress(const At& a) {
  if (a.v.is_string()) {
    std::string s = a.text();
    if (s == "opens") return {true, 0};
    if (s == "never") return {false, 0};
    a.fail("must be \"opens\", \"never\" or an error code");
  }
  auto code = static_cast<std::int32_t>(a.integer(kInt32Min, kInt32Max));
  // Zero is what the struct uses for "no error", so a code of 0 could not be told apart from
  // "never", and pressToJson would write it back as that.
  if (code == 0) a.fail("an error code is not 0");
  return {false, code};
}

// Shared by dialogs and notices, whose "delays" object may hold only "close". The fallback is the
// caller's own default, and it also applies when "delays" is there but empty.
double closeDelayOf(const At& a, double fallback) {
  if (!a.has("delays")) return fallback;
  At d = a["delays"];
  d.object({"close"});
  return secondsOr(d, "close", fallback);
}

// Reads one window in two stages. The kind decides which extra keys are allowed, the content, the
// default title and the default frame; then the fields common to all kinds are read. To add a
// kind, add a branch here with its own keys() call and an overload in windowToJson.
Window readWindow(const At& a) {
  Window w;
  std::string kind = a["kind"].text();
  static const std::vector<std::string_view> common = {
      "kind", "id",      "title",    "captureTitle", "frame", "shown",      "minimized",
      "main", "focused", "onScreen", "layer",        "scale", "attributes", "takesFocus"};
  // Refuses keys that are neither common nor named by the caller. It stands in for the fixed list
  // other readers pass to At::object, since the list here depends on the kind: "texts" is fine in
  // a dialog but fails in a workbench window.
  auto keys = [&](std::initializer_list<std::string_view> own) {
    std::vector<std::string_view> all(common.begin(), common.end());
    all.insert(all.end(), own.begin(), own.end());
    for (const auto& [key, _] : a.v.items()) {
      bool ok = false;
      for (std::string_view k : all) ok = ok || k == key;
      if (!ok) a[key].fail("unknown key for a " + kind + " window");
    }
  };
  if (!a.v.is_object()) a.fail("must be an object");
  bool hasTitle = a.has("title");
  if (hasTitle) w.title = a["title"].text();
  // Used as it stands by plain windows, and by raw windows whose element has no "rect". The other
  // kinds replace it, and an explicit "frame" overrides them all further down.
  Rect frame{100, 100, 400, 300};
  if (kind == "reception") {
    keys({"accounts", "account", "status", "conversations", "selected", "header", "input",
          "selection", "sending", "focus", "sheet", "side", "knobs", "delays", "reading"});
    w.content = readReception(a, w.title, hasTitle);
    frame = {160, 80, 1200, 880};
  } else if (kind == "workbench") {
    keys({"account", "button", "buttons", "delays"});
    WorkbenchScene wb;
    if (a.has("button")) {
      At b = a["button"];
      b.object({"title", "depth", "press"});
      wb.buttonTitle = textOr(b, "title", wb.buttonTitle);
      if (b.has("depth")) wb.buttonDepth = static_cast<int>(b["depth"].integer(1, 40));
      if (b.has("press")) wb.press = readPress(b["press"]);
    }
    wb.buttons = textsOr(a, "buttons");
    if (a.has("delays")) {
      At d = a["delays"];
      d.object({"open"});
      wb.openDelay = secondsOr(d, "open", wb.openDelay);
    }
    if (!hasTitle) w.title = a.has("account") ? a["account"].text() + "-千牛工作台" : "千牛工作台";
    w.content = std::move(wb);
    frame = {220, 120, 1000, 680};
  } else if (kind == "dialog") {
    keys({"texts", "buttons", "subrole", "modal", "closes", "delays"});
    DialogScene d;
    d.texts = textsOr(a, "texts");
    d.buttons = textsOr(a, "buttons");
    d.subrole = textOr(a, "subrole", d.subrole);
    if (a.has("modal")) {
      // The value is checked as an attribute and then kept as raw JSON, so it may be something
      // other than a plain true or false.
      checkAttribute(a["modal"]);
      d.modal = a["modal"].v;
    }
    d.closes = flagOr(a, "closes", true);
    d.closeDelay = closeDelayOf(a, d.closeDelay);
    if (!hasTitle) w.title = "千牛";
    w.content = std::move(d);
    frame = {560, 360, 420, 200};
  } else if (kind == "notice") {
    keys({"texts", "closeButton", "closes", "delays"});
    NoticeScene n;
    n.texts = textsOr(a, "texts");
    if (a.has("closeButton")) {
      At c = a["closeButton"];
      // Either of two words or an object holding a "value" to be checked as an attribute. The JSON
      // is stored unchanged, which lets windowToJson write it straight back.
      if (c.v == "element" || c.v == "none") {
        n.closeButton = c.v;
      } else {
        c.object({"value"});
        checkAttribute(c["value"]);
        n.closeButton = c.v;
      }
    }
    n.closes = flagOr(a, "closes", true);
    n.closeDelay = closeDelayOf(a, n.closeDelay);
    if (!hasTitle) w.title = "千牛系统消息";
    w.content = std::move(n);
    frame = {1540, 800, 360, 220};
  } else if (kind == "plain") {
    keys({});
    w.content = PlainScene{};
  } else if (kind == "raw") {
    keys({"element"});
    checkRawElement(a["element"]);
    RawScene raw{a["element"].v};
    // An explicit window title comes first, then the element's own title. The type is tested
    // because get<std::string>() throws on a title that is not a string.
    if (!hasTitle && raw.element.contains("title") && raw.element["title"].is_string())
      w.title = raw.element["title"].get<std::string>();
    if (raw.element.contains("rect")) frame = a["element"]["rect"].rect();
    w.content = std::move(raw);
  } else {
    a["kind"].fail(
        "must be \"reception\", \"workbench\", \"dialog\", \"notice\", \"plain\" or \"raw\"");
  }
  // Ids start at 1 because 0 marks a window without one, which assignWindowIds fills in later.
  if (a.has("id")) w.id = static_cast<std::uint32_t>(a["id"].integer(1, 0xffffffff));
  // An optional inside an optional: a missing key leaves the outer one empty, while null sets it
  // to "no title". windowToJson tests the outer level and writes null for the inner one.
  if (a.has("captureTitle")) w.captureTitle = optionalText(a["captureTitle"]);
  w.frame = a.has("frame") ? a["frame"].rect() : frame;
  // Zero width or height is allowed, as are negative positions; only the size has bounds. The
  // negated form also turns away NaN.
  if (a.has("frame") && !(w.frame.width >= 0 && w.frame.height >= 0 && w.frame.width <= 20000 &&
                          w.frame.height <= 20000))
    a["frame"].fail("width and height must be from 0 to 20000");
  w.shown = flagOr(a, "shown", true);
  w.minimized = flagOr(a, "minimized", false);
  w.main = flagOr(a, "main", false);
  w.focused = flagOr(a, "focused", false);
  w.takesFocus = flagOr(a, "takesFocus", false);
  // "onScreen" and "scale" stay unset when missing, so a value the scene gave can be told from
  // none, and only a given one is written back.
  if (a.has("onScreen")) w.onScreen = a["onScreen"].flag();
  if (a.has("layer")) w.layer = static_cast<int>(a["layer"].integer(kInt32Min, kInt32Max));
  if (a.has("scale")) {
    w.scale = a["scale"].number();
    if (*w.scale <= 0) a["scale"].fail("must be positive");
  }
  if (a.has("attributes")) {
    At attrs = a["attributes"];
    attrs.anyObject();
    // Each attribute is checked under its own name before the whole object is stored, so a failure
    // points at the attribute at fault.
    for (const auto& [name, _] : attrs.v.items()) checkAttribute(attrs[name]);
    w.attributes = attrs.v;
  }
  return w;
}

// Reads one app with its windows. `index` is the app's place in the list and serves only to make a
// default pid.
App readApp(const At& a, std::size_t index) {
  a.object({"bundleId", "name", "pid", "active", "bundleURL", "info", "windowsAttr", "windows",
            "lag", "backgroundKeys", "focusRouting"});
  App app;
  // A missing key gives the default bundle id, while null gives an app with no bundle id at all.
  app.bundleId = a.has("bundleId") ? optionalText(a["bundleId"])
                                   : std::optional<std::string>("com.taobao.Aliworkbench");
  app.name = textOr(a, "name", "千牛");
  // The first app gets 4242, the second 4243 and so on, so apps that all leave out their pid do
  // not clash. parseScene still checks that every pid is unique.
  app.pid = a.has("pid") ? static_cast<std::int32_t>(a["pid"].integer(1, kInt32Max))
                         : static_cast<std::int32_t>(4242 + index);
  app.active = flagOr(a, "active", false);
  app.lag = secondsOr(a, "lag", 0);
  if (app.lag > 3600) a["lag"].fail("must be at most 3600");
  std::string background = textOr(a, "backgroundKeys", "handled");
  if (background != "handled" && background != "ignored")
    a["backgroundKeys"].fail("must be \"handled\" or \"ignored\"");
  app.backgroundKeysIgnored = background == "ignored";
  app.focusRouting = flagOr(a, "focusRouting", false);
  if (a.has("bundleURL")) app.bundleURL = optionalText(a["bundleURL"]);
  if (a.has("info")) {
    if (!a["info"].v.is_null() && !a["info"].v.is_object())
      a["info"].fail("must be an object or null");
    app.info = a["info"].v;
  }
  if (a.has("windowsAttr")) {
    checkAttribute(a["windowsAttr"]);
    app.windowsAttr = a["windowsAttr"].v;
  }
  if (a.has("windows"))
    for (std::size_t i = 0, n = a["windows"].size(); i < n; ++i)
      app.windows.push_back(readWindow(a["windows"][i]));
  return app;
}

// Window ids that the scene leaves out get the first free numbers.
void assignWindowIds(Scene& s, const At& doc) {
  // Ids must be unique across all apps, not only within one, because windowOfId searches every app
  // by id alone. The explicit ids are collected in a first pass so that no generated id can take
  // one that appears later.
  std::set<std::uint32_t> used;
  for (std::size_t i = 0; i < s.apps.size(); ++i)
    for (std::size_t k = 0; k < s.apps[i].windows.size(); ++k) {
      std::uint32_t id = s.apps[i].windows[k].id;
      if (id && !used.insert(id).second) doc["apps"][i]["windows"][k]["id"].fail("is used twice");
    }
  // With ids none, 1, none in the document, the gaps become 2 and 3. `next` never goes back, so
  // each search continues where the last one stopped.
  std::uint32_t next = 1;
  for (App& app : s.apps)
    for (Window& w : app.windows) {
      if (w.id) continue;
      while (used.count(next)) ++next;
      w.id = next;
      used.insert(next);
    }
}

// --- writing -----------------------------------------------------------------

json messageToJson(const Message& m) {
  // The inverse of readMessage. Empty or default values are left out where reading gives the same
  // default.
  json j = {{"from", m.from == Side::buyer ? "buyer" : "seller"}};
  if (!m.time.empty()) j["time"] = m.time;
  if (m.product) {
    j["product"] = {
        {"title", m.product->title}, {"price", m.product->price}, {"seed", m.product->seed}};
  } else if (m.picture) {
    j["picture"] = *m.picture;
    j["size"] = {m.pictureWidth, m.pictureHeight};
  } else {
    // Text is the last case and is written even when empty, because readMessage needs exactly one
    // body to be there.
    j["text"] = m.text;
  }
  if (m.delivery != Delivery::done)
    j["delivery"] = m.delivery == Delivery::pending ? "pending" : "failed";
  return j;
}

// Gives null for no sheet, which optionalSheet reads as none. It serves both the open sheet and
// the "returnSheet" knob.
json sheetToJson(const std::optional<Sheet>& s) {
  if (!s) return nullptr;
  json j = {{"texts", s->texts}, {"buttons", s->buttons}, {"closes", s->closes}};
  // Written only when set, so that plain sheets read back as they always did.
  if (s->takesText) j["takesText"] = true;
  if (s->held) j["held"] = *s->held;
  if (!s->heldConv.empty()) j["heldConv"] = s->heldConv;
  if (!s->effects.empty()) j["effects"] = sheetEffectsToJson(s->effects);
  return j;
}

// A braced list of numbers becomes a JSON array. Only a list made wholly of pairs that start with
// a string becomes an object, as in the larger literals below.
json rectToJson(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

template <class T>
json optionalToJson(const std::optional<T>& v) {
  // Both branches are spelt out as json because the conditional operator needs one common type for
  // the value and for null.
  return v ? json(*v) : json(nullptr);
}

// The inverse of readReception. Header, indices and conversation ids are written as they now
// stand, so defaults worked out while reading are not worked out again from changed data.
json receptionToJson(const ReceptionScene& r) {
  json convs = json::array();
  for (const Conversation& c : r.conversations) {
    json j = {{"id", c.id}, {"nick", c.nick}, {"unread", c.unread}, {"info", c.info}};
    if (c.preview) j["preview"] = *c.preview;
    if (c.time) j["time"] = *c.time;
    if (!c.draft.empty()) j["draft"] = c.draft;
    // Written only when set, so that short conversations read back as they always did.
    if (c.history)
      j["history"] = {
          {"loaded", c.messages.size() - std::min(c.messages.size(), c.history->unloaded)},
          {"page", c.history->page},
          {"delayMs", c.history->delayMs}};
    if (c.scroll != 0) j["scroll"] = c.scroll;
    json msgs = json::array();
    for (const Message& m : c.messages) msgs.push_back(messageToJson(m));
    j["messages"] = std::move(msgs);
    convs.push_back(std::move(j));
  }
  // These tables, and `models` below, are indexed by the enum's numeric value. Their words must
  // stay in the order of the enumerators and match the words readReception accepts.
  static const char* const focus[] = {"none", "input", "list", "search"};
  static const char* const write[] = {"accept", "trim", "refuse"};
  json j = {
      {"accounts", r.accounts},
      {"account", optionalToJson(r.account)},
      {"status", r.status},
      {"conversations", std::move(convs)},
      {"selected", optionalToJson(r.selected)},
      {"header", r.header},
      {"input", r.input},
      {"focus", focus[static_cast<int>(r.focus)]},
      {"sheet", sheetToJson(r.sheet)},
      {"side", r.side ? json(*r.side) : json(nullptr)},
      {"knobs",
       {{"inputWrite", write[static_cast<int>(r.knobs.inputWrite)]},
        {"inputFocus", r.knobs.inputFocusRefused ? "refuse" : "accept"},
        {"loseReturns", r.knobs.loseReturns},
        {"returnSheet", sheetToJson(r.knobs.returnSheet)},
        {"returnSheetSends", r.knobs.returnSheetSends},
        {"headerFollows", r.knobs.headerFollows},
        {"moveStep", r.knobs.moveStep},
        {"arrowsNeedListFocus", r.knobs.arrowsNeedListFocus},
        {"badgeElements", r.knobs.badgeElements}}},
      {"delays",
       {{"send", r.delays.send}, {"header", r.delays.header}, {"sheetClose", r.delays.sheetClose}}},
      {"reading", readingToJson(r.reading)},
  };
  // The awkward knobs are written only when set: older states read back unchanged.
  static const char* const models[] = {"plain", "clearFirst", "confirmFirst"};
  json& k = j["knobs"];
  if (r.knobs.sendModel != SendModel::plain)
    k["sendModel"] = models[static_cast<int>(r.knobs.sendModel)];
  if (r.knobs.deliveryFails) k["deliveryFails"] = true;
  if (r.knobs.drafts) k["drafts"] = true;
  // Compared with a freshly made ReceptionDelays, so the test follows the struct if its default
  // changes.
  if (r.delays.confirm != ReceptionDelays{}.confirm) j["delays"]["confirm"] = r.delays.confirm;
  // Written when either part is set; a selection at 0 with length 0 is left out.
  if (r.selectionAt || r.selectionLength) j["selection"] = {r.selectionAt, r.selectionLength};
  if (r.sending) j["sending"] = r.sending;
  return j;
}

// The error code is tested first, since zero means there is none. {false, 5} gives 5, {true, 0}
// gives "opens" and {false, 0} gives "never", just as readPress takes them.
json pressToJson(const PressRule& p) {
  if (p.refuse) return p.refuse;
  return p.acts ? "opens" : "never";
}

json windowToJson(const Window& w) {
  json j;
  // One overload for each kind of content, chosen by std::visit. A content type added to the
  // variant does not compile until it has an overload here.
  struct Visit {
    json& j;
    void operator()(const ReceptionScene& r) const {
      j = receptionToJson(r);
      j["kind"] = "reception";
    }
    void operator()(const WorkbenchScene& wb) const {
      j = {{"kind", "workbench"},
           {"button",
            {{"title", wb.buttonTitle},
             {"depth", wb.buttonDepth},
             {"press", pressToJson(wb.press)}}},
           {"buttons", wb.buttons},
           {"delays", {{"open", wb.openDelay}}}};
    }
    void operator()(const DialogScene& d) const {
      j = {{"kind", "dialog"},
           {"texts", d.texts},
           {"buttons", d.buttons},
           {"subrole", d.subrole},
           {"modal", d.modal},
           {"closes", d.closes},
           {"delays", {{"close", d.closeDelay}}}};
    }
    void operator()(const NoticeScene& n) const {
      j = {{"kind", "notice"},
           {"texts", n.texts},
           {"closeButton", n.closeButton},
           {"closes", n.closes},
           {"delays", {{"close", n.closeDelay}}}};
    }
    void operator()(const PlainScene&) const { j = {{"kind", "plain"}}; }
    void operator()(const RawScene& r) const { j = {{"kind", "raw"}, {"element", r.element}}; }
  };
  // Must come before the common fields: every overload assigns the whole of `j`, which would wipe
  // out anything set earlier.
  std::visit(Visit{j}, w.content);
  j["id"] = w.id;
  j["title"] = w.title;
  if (w.captureTitle) j["captureTitle"] = optionalToJson(*w.captureTitle);
  j["frame"] = rectToJson(w.frame);
  j["shown"] = w.shown;
  j["minimized"] = w.minimized;
  j["main"] = w.main;
  j["focused"] = w.focused;
  if (w.takesFocus) j["takesFocus"] = true;
  if (w.onScreen) j["onScreen"] = *w.onScreen;
  j["layer"] = w.layer;
  if (w.scale) j["scale"] = *w.scale;
  j["attributes"] = w.attributes;
  return j;
}

}  // namespace

// Reads one timeline event. The key that is present names the kind, and "value" and "message" are
// refused outside the one kind that uses them.
TimedEvent readTimed(const At& a) {
  a.object({"at", "select", "set", "value", "arrive", "message", "rebuild"});
  TimedEvent e;
  e.at = a["at"].seconds();
  int kinds = a.has("select") + a.has("set") + a.has("arrive") + a.has("rebuild");
  if (kinds != 1) a.fail("needs exactly one of \"select\", \"set\", \"arrive\", \"rebuild\"");
  if (a.has("select")) {
    e.kind = TimedEvent::Kind::select;
    e.nick = a["select"].text();
  } else if (a.has("set")) {
    e.kind = TimedEvent::Kind::set;
    e.pointer = a["set"].text();
    if (!a.has("value")) a.fail("a \"set\" needs a \"value\"");
    e.value = a["value"].v;
    // Building the pointer and dropping it checks its syntax while the scene is loading: "apps/0"
    // fails for want of a leading slash. Whether the path leads to anything is not checked here.
    try {
      json::json_pointer p(e.pointer);
      (void)p;
    } catch (const json::exception& x) {
      a["set"].fail(std::string("is not a JSON pointer: ") + x.what());
    }
  } else if (a.has("rebuild")) {
    e.kind = TimedEvent::Kind::rebuild;
    e.rebuild = a["rebuild"].text();
    if (e.rebuild != "input" && e.rebuild != "window")
      a["rebuild"].fail("must be \"input\" or \"window\"");
  } else {
    e.kind = TimedEvent::Kind::arrive;
    e.nick = a["arrive"].text();
    e.message = readMessage(a["message"]);
  }
  if (e.kind != TimedEvent::Kind::set && a.has("value")) a["value"].fail("belongs to a \"set\"");
  if (e.kind != TimedEvent::Kind::arrive && a.has("message"))
    a["message"].fail("belongs to an \"arrive\"");
  return e;
}

// The inverse of readTimed: it writes the one key that names the kind, plus "value" or "message"
// where that kind needs it.
json timedToJson(const TimedEvent& e) {
  json j = {{"at", e.at}};
  switch (e.kind) {
    case TimedEvent::Kind::select:
      j["select"] = e.nick;
      break;
    case TimedEvent::Kind::set:
      j["set"] = e.pointer;
      j["value"] = e.value;
      break;
    case TimedEvent::Kind::arrive:
      j["arrive"] = e.nick;
      j["message"] = messageToJson(e.message);
      break;
    case TimedEvent::Kind::rebuild:
      j["rebuild"] = e.rebuild;
      break;
  }
  return j;
}

Scene parseScene(const nlohmann::json& doc) {
  // Comes before any reading, so a document that breaks the limits is turned down before the
  // readers walk through it.
  checkSceneLimits(doc);
  At a = root(doc);
  a.object({"session", "trust", "idleSeconds", "frontmost", "windowList", "capture", "apps",
            "timeline", "faults", "ax", "reactions"});
  Scene s;
  s.session = a.has("session") ? a["session"].v : defaultSession();
  if (a.has("trust")) {
    At t = a["trust"];
    t.object({"accessibility", "screenCapture", "accessibilityPromptGrants",
              "screenCaptureRequestGrants"});
    s.trust.accessibility = flagOr(t, "accessibility", true);
    s.trust.screenCapture = flagOr(t, "screenCapture", true);
    s.trust.accessibilityPromptGrants = flagOr(t, "accessibilityPromptGrants", false);
    s.trust.screenCaptureRequestGrants = flagOr(t, "screenCaptureRequestGrants", false);
  }
  if (a.has("idleSeconds")) s.idleSeconds = a["idleSeconds"].seconds();
  if (a.has("frontmost")) {
    // Called only for its check that the value is null or text; the result is dropped and the JSON
    // itself is kept. A null is thus stored as given, unlike a missing key.
    optionalText(a["frontmost"]);
    s.frontmost = a["frontmost"].v;
  }
  if (a.has("windowList")) s.windowList = a["windowList"].v;
  if (a.has("capture")) {
    At c = a["capture"];
    c.object({"scale", "error", "listError", "stallSeconds"});
    if (c.has("scale")) {
      s.capture.scale = c["scale"].number();
      if (s.capture.scale <= 0) c["scale"].fail("must be positive");
    }
    if (c.has("error")) s.capture.error = optionalText(c["error"]);
    if (c.has("listError")) s.capture.listError = optionalText(c["listError"]);
    s.capture.stallSeconds = secondsOr(c, "stallSeconds", 0);
    if (s.capture.stallSeconds > 3600) c["stallSeconds"].fail("must be at most 3600");
  }
  if (a.has("apps")) {
    // appOfPid returns the first match, so two apps with one pid would leave the second out of
    // reach.
    std::set<std::int32_t> pids;
    for (std::size_t i = 0, n = a["apps"].size(); i < n; ++i) {
      s.apps.push_back(readApp(a["apps"][i], i));
      if (!pids.insert(s.apps.back().pid).second) a["apps"][i]["pid"].fail("is used twice");
    }
  }
  // Has to wait until all apps are read, since a free number can be known only when every explicit
  // id is.
  assignWindowIds(s, a);
  if (a.has("timeline"))
    for (std::size_t i = 0, n = a["timeline"].size(); i < n; ++i)
      s.timeline.push_back(readTimed(a["timeline"][i]));
  if (a.has("faults")) {
    At f = a["faults"];
    f.object({"vanish", "drop"});
    if (f.has("drop")) s.drops = readDrops(f["drop"]);
    if (f.has("vanish"))
      for (std::size_t i = 0, n = f["vanish"].size(); i < n; ++i) {
        At v = f["vanish"][i];
        v.object({"path", "afterReads"});
        s.vanish.push_back(
            {v["path"].text(), static_cast<int>(v["afterReads"].integer(0, kInt32Max))});
      }
  }
  if (a.has("reactions")) s.reactions = readReactions(a["reactions"]);
  if (a.has("ax")) s.ax = readSlowAx(a["ax"]);
  return s;
}

// Writes a scene in the form parseScene accepts, including the pids and window ids filled in while
// reading. Optional parts such as "drop" and "reactions" appear only when the scene has them.
nlohmann::json sceneToJson(const Scene& s) {
  json apps = json::array();
  for (const App& app : s.apps) {
    json windows = json::array();
    for (const Window& w : app.windows) windows.push_back(windowToJson(w));
    json j = {{"bundleId", optionalToJson(app.bundleId)},
              {"name", app.name},
              {"pid", app.pid},
              {"active", app.active},
              {"bundleURL", optionalToJson(app.bundleURL)},
              {"info", app.info},
              {"windows", std::move(windows)}};
    if (app.windowsAttr) j["windowsAttr"] = *app.windowsAttr;
    if (app.lag) j["lag"] = app.lag;
    if (app.backgroundKeysIgnored) j["backgroundKeys"] = "ignored";
    if (app.focusRouting) j["focusRouting"] = true;
    apps.push_back(std::move(j));
  }
  json timeline = json::array();
  for (const TimedEvent& e : s.timeline) timeline.push_back(timedToJson(e));
  json vanish = json::array();
  for (const Vanish& v : s.vanish)
    vanish.push_back({{"path", v.path}, {"afterReads", v.afterReads}});
  json out = {
      {"session", s.session},
      {"trust",
       {{"accessibility", s.trust.accessibility},
        {"screenCapture", s.trust.screenCapture},
        {"accessibilityPromptGrants", s.trust.accessibilityPromptGrants},
        {"screenCaptureRequestGrants", s.trust.screenCaptureRequestGrants}}},
      {"idleSeconds", s.idleSeconds},
      {"capture",
       {{"scale", s.capture.scale},
        {"error", optionalToJson(s.capture.error)},
        {"listError", optionalToJson(s.capture.listError)},
        {"stallSeconds", s.capture.stallSeconds}}},
      {"apps", std::move(apps)},
      {"timeline", std::move(timeline)},
      {"faults", {{"vanish", std::move(vanish)}}},
      {"ax", slowAxToJson(s.ax)},
  };
  if (!s.drops.empty()) out["faults"]["drop"] = dropsToJson(s.drops);
  if (!s.reactions.empty()) out["reactions"] = reactionsToJson(s.reactions);
  // The outer test is for presence, so a stored null is written as null and does not vanish from
  // the output.
  if (s.frontmost) out["frontmost"] = *s.frontmost;
  if (s.windowList) out["windowList"] = *s.windowList;
  return out;
}

// Returns a pointer into the scene's own list, or null when no app has this pid. The pointer is
// good only while the app stays in place, so look it up again after apps are added or removed.
App* appOfPid(Scene& s, std::int32_t pid) {
  for (App& a : s.apps)
    if (a.pid == pid) return &a;
  return nullptr;
}

const App* appOfPid(const Scene& s, std::int32_t pid) {
  // The cast picks the overload above; without it this function would call itself for ever. That
  // overload only reads the scene, and the const return type keeps the caller from writing through
  // the result.
  return appOfPid(const_cast<Scene&>(s), pid);
}

Window* windowOfId(Scene& s, std::uint32_t id) {
  // Searches every app in order and gives null when nothing matches. As with appOfPid, the pointer
  // does not outlive a change to the lists that hold the window.
  for (App& a : s.apps)
    for (Window& w : a.windows)
      if (w.id == id) return &w;
  return nullptr;
}

const Window* windowOfId(const Scene& s, std::uint32_t id) {
  return windowOfId(const_cast<Scene&>(s), id);
}

std::int64_t utf16Length(std::string_view text) {
  // Works on bytes without decoding them and expects valid UTF-8. For "a千😀" the one, three and
  // four bytes give 1, 1 and 2 units, so 4 in all; continuation bytes add nothing, and an empty
  // text gives 0.
  std::int64_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte: one unit
    if ((c & 0xF8) == 0xF0) ++n;  // four bytes: beyond the basic plane, two units
  }
  return n;
}

}  // namespace dunlin::sim
