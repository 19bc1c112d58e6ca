/*
 * Turns one window of the scene into a subtree of accessibility nodes under the application node.
 * addWindow picks a builder by the kind of content; the builders place nodes through small helpers
 * that take rectangles in window points and shift them to screen points. Node keys are paths that
 * begin with the window's key, and focusedElementOf finds the focused node by building the same
 * path again, so a key changed in one place has to change in the other. Adding a node can yield
 * null, which the helpers hand on to their caller. Faults and attributes given by the scene go on
 * after the generated content.
 */
#include "window_tree.h"

#include <algorithm>

#include "ax_json.h"
#include "delivery_mark.h"
#include "layout.h"
#include "raw_element.h"
#include "reading_faults.h"
#include "stale_handles.h"
#include "web_subtree.h"

namespace dunlin::sim {
namespace {

const std::vector<std::string> kPress = {"AXPress"};

// Flags go in as booleans, unlike the values of the tabs, which are put as the whole numbers 0 and
// 1.
AxValue flag(bool b) { return AxNumber::boolean(b); }

// A leaf element at a rectangle given in window points.
Node* leaf(TreeBuilder& b, Node* parent, const std::string& key, std::string_view role,
           const Rect& r, const Rect& frame) {
  // On null nothing is placed, and the caller gets the null to test. Only the origin shifts: in a
  // window at (100, 50), a box at (8, 7) lands at (108, 57) with its size unchanged.
  Node* n = b.add(parent, key, role);
  if (n) putRect(*n, toScreen(r, frame));
  return n;
}

// The words go into AXValue, whereas a button carries its caption in AXTitle and an image in
// AXDescription, so a reader has to look in a different attribute for each.
Node* text(TreeBuilder& b, Node* parent, const std::string& key, const std::string& value,
           const Rect& r, const Rect& frame) {
  Node* n = leaf(b, parent, key, "AXStaticText", r, frame);
  if (n) n->put("AXValue", value);
  return n;
}

// The part and index are kept on the node to tell which control it is. An index of -1 stands for a
// button that is not one of a numbered row; sheet and dialog buttons pass their position.
Node* button(TreeBuilder& b, Node* parent, const std::string& key, const std::string& title,
             const Rect& r, const Rect& frame, Part part = Part::other, int index = -1) {
  Node* n = leaf(b, parent, key, "AXButton", r, frame);
  if (!n) return n;
  n->put("AXTitle", title);
  n->actions = {axerr::success, kPress};
  n->part = part;
  n->index = index;
  return n;
}

Node* image(TreeBuilder& b, Node* parent, const std::string& key, const std::string& description,
            const Rect& r, const Rect& frame) {
  Node* n = leaf(b, parent, key, "AXImage", r, frame);
  if (n) n->put("AXDescription", description);
  return n;
}

// Fills in what the generated window kinds have in common. The frame is already in screen points,
// so it is put without toScreen. AXModal starts as false here, and addDialog puts the scene's own
// value later.
Node* windowNode(TreeBuilder& b, Node& app, const Window& w, const std::string& subrole) {
  Node* n = b.add(&app, windowKey(w.id), "AXWindow");
  if (!n) return n;
  n->part = Part::window;
  n->window = w.id;
  n->put("AXSubrole", subrole);
  n->put("AXTitle", w.title);
  n->put("AXMain", flag(w.main));
  n->put("AXFocused", flag(w.focused));
  n->put("AXMinimized", flag(w.minimized));
  n->put("AXModal", flag(false));
  putRect(*n, w.frame);
  return n;
}

// The close, minimise and zoom buttons of a title bar.
void titleButtons(TreeBuilder& b, Node& win, const Rect& frame, bool closable = true) {
  const std::string k = win.key;
  struct TitleButton {
    const char* name;
    const char* subrole;
    const char* attr;
    Part part;
    double x;
  };
  // The x values step by 20 for buttons 14 wide, which leaves gaps of 6 points: 8 to 22, 28 to 42,
  // 48 to 62.
  const TitleButton buttons[] = {
      {"close", "AXCloseButton", "AXCloseButton", Part::closeButton, 8},
      {"minimize", "AXMinimizeButton", "AXMinimizeButton", Part::minimizeButton, 28},
      {"zoom", "AXZoomButton", "AXZoomButton", Part::other, 48}};
  for (const TitleButton& s : buttons) {
    if (!closable && s.part == Part::closeButton) continue;
    Node* n = button(b, &win, k + "/" + s.name, "", {s.x, 7, 14, 14}, frame, s.part);
    if (!n) continue;
    n->put("AXSubrole", std::string(s.subrole));
    // The window refers to the button by attribute as well, so it can be reached without walking
    // the children.
    win.put(s.attr, TreeBuilder::ref(*n));
  }
}

// Makes a group for each entry the layout holds, with its picture and texts as children. The
// suffix in `stale` is part of the entry's key and so of its children's keys: a different suffix
// gives the whole row new keys.
void addEntries(TreeBuilder& b, Node* rows, const ReceptionLayout& L, const Rect& f,
                const std::string& k, const std::string& stale, bool badges) {
  for (const EntryLayout& e : L.entries) {
    std::string ek = k + "/conv/" + e.conv->id + stale;
    Node* n = leaf(b, rows, ek, "AXGroup", e.box, f);
    if (!n) continue;
    n->put("AXTitle", e.conv->nick);
    n->put("AXSelected", flag(e.selected));
    n->actions = {axerr::success, {"AXPress", "AXShowMenu"}};
    n->part = Part::entry;
    // The position comes from the layout and is not counted here, so an entry skipped above does
    // not shift those after it.
    n->index = e.index;
    n->ref = e.conv->id;
    image(b, n, ek + "/avatar", "头像", e.avatar, f);
    text(b, n, ek + "/nick", e.nick.text, e.nick.box, f);
    if (!e.time.text.empty()) text(b, n, ek + "/time", e.time.text, e.time.box, f);
    if (!e.preview.text.empty()) text(b, n, ek + "/preview", e.preview.text, e.preview.box, f);
    // Without `badges` the unread count stays out of the tree even though the layout has it. The
    // badge box is read without a test, so the layout must set it whenever it sets `unread`.
    if (e.unread && badges) text(b, n, ek + "/unread", e.unread->text, *e.badge, f);
  }
}

void addMessages(TreeBuilder& b, Node* area, const ReceptionLayout& L, const Rect& f,
                 const std::string& k, const std::string& convId, const std::string& stale) {
  for (const MessageLayout& m : L.shown) {
    // The conversation's id is in the key beside the message's index, so message 3 of one
    // conversation and message 3 of another do not share a key.
    std::string mk = k + "/msg/" + convId + "/" + std::to_string(m.index) + stale;
    Node* row = leaf(b, area, mk, "AXGroup", m.row, f);
    if (!row) continue;
    if (m.stamp) text(b, row, mk + "/time", m.stamp->text, m.stamp->box, f);
    image(b, row, mk + "/avatar", m.message->from == Side::buyer ? "买家头像" : "客服头像",
          m.avatar, f);
    // A message gets one of three bodies: its text, else its product card, else a plain picture.
    // Text wins if a message has both text and product.
    if (m.text) {
      text(b, row, mk + "/text", m.text->text, m.text->box, f);
    } else if (m.product) {
      Node* card = leaf(b, row, mk + "/card", "AXGroup", m.product->card, f);
      image(b, card, mk + "/card/picture", "商品图片", m.product->picture, f);
      text(b, card, mk + "/card/title", m.product->title.text, m.product->title.box, f);
      text(b, card, mk + "/card/price", m.product->price.text, m.product->price.box, f);
    } else {
      image(b, row, mk + "/picture", "图片", m.bubble, f);
    }
    // The mark is described by its meaning, so the delivery state can be read from the tree
    // without looking at pixels.
    if (auto mark = deliveryMark(m)) image(b, row, mk + "/delivery", mark->meaning, mark->box, f);
  }
}

const std::vector<std::string> kScrollByPage = {"AXScrollUpByPage", "AXScrollDownByPage"};

// The message area's scroll bar along its right edge, and the busy indicator
// while older messages load. As with scroll bars that hide while there is
// nothing to scroll, a view whose messages all fit has neither, nor actions.
void addScrolling(TreeBuilder& b, Node& area, const ReceptionLayout& L, const Rect& f,
                  const std::string& k) {
  // Both tests are needed: a nonzero firstLoaded keeps the bar and the page actions even when
  // maxOffset leaves nothing to scroll.
  if (L.scroll.maxOffset <= 0 && L.scroll.firstLoaded == 0) return;
  area.actions = {axerr::success, kScrollByPage};
  area.part = Part::messageArea;
  const Rect& m = L.messages;
  // The bar lies inside the area: for one that starts at x 300 and is 500 wide, it runs from 788
  // to 800.
  if (Node* bar = leaf(b, &area, k + "/messages/vbar", "AXScrollBar",
                       {m.x + m.width - 12, m.y, 12, m.height}, f)) {
    bar->put("AXOrientation", std::string("AXVerticalOrientation"));
    bar->put("AXValue", AxNumber::fraction(L.scroll.value));
    bar->settable = {"AXValue"};
    bar->part = Part::scrollBar;
    area.put("AXVerticalScrollBar", TreeBuilder::ref(*bar));
  }
  if (L.loading) leaf(b, &area, k + "/messages/loading", "AXBusyIndicator", L.loading->box, f);
}

// Lays the reception out once, then adds it region by region, from the menu bar to the sheet. A
// region whose own node comes back null is skipped together with what it would hold.
void addReception(TreeBuilder& b, Node& win, const Window& w, const ReceptionScene& r) {
  // The layout is given the window's size but not its position, so its rectangles start from the
  // window's corner and need `f` to reach the screen.
  const ReceptionLayout L = layoutReception(r, w.frame.width, w.frame.height, w.title);
  const Rect& f = w.frame;
  const std::string k = win.key;
  titleButtons(b, win, f);

  // Walks skip menu bars; these buttons would mislead any walk that did not.
  if (Node* mb = leaf(b, &win, k + "/menubar", "AXMenuBar", L.menuBar, f)) {
    for (std::size_t i = 0; i < L.menuItems.size(); ++i)
      button(b, mb, k + "/menubar/" + std::to_string(i), L.menuItems[i].label.text,
             L.menuItems[i].box, f);
    // Has the role and the value of a chosen account tab, so a search by those two alone would
    // match it too.
    if (Node* rb =
            leaf(b, mb, k + "/menubar/tab", "AXRadioButton", {L.width - 100, 2, 90, 24}, f)) {
      rb->put("AXTitle", std::string("菜单"));
      rb->put("AXValue", AxNumber::whole(1));
    }
  }

  if (Node* tabs = leaf(b, &win, k + "/tabs", "AXTabGroup", L.tabStrip, f))
    for (std::size_t i = 0; i < L.tabs.size(); ++i) {
      Node* t = leaf(b, tabs, k + "/tab/" + std::to_string(i), "AXRadioButton", L.tabs[i].box, f);
      if (!t) continue;
      t->put("AXTitle", L.tabs[i].label.text);
      // The value is 1 for the tab whose index equals r.account; with no account set, each tab
      // gets 0.
      t->put("AXValue", AxNumber::whole(r.account && *r.account == static_cast<int>(i) ? 1 : 0));
      t->actions = {axerr::success, kPress};
    }

  if (Node* nav = leaf(b, &win, k + "/nav", "AXGroup", L.nav, f)) {
    image(b, nav, k + "/nav/avatar", "头像", L.selfAvatar, f);
    if (L.status) text(b, nav, k + "/status", L.status->text, L.status->box, f);
    // These buttons have an empty title and are named by description only. The names repeat, so a
    // fifth button would be called the same as the first.
    static const char* const names[] = {"消息", "联系人", "订单", "设置"};
    for (std::size_t i = 0; i < L.navButtons.size(); ++i)
      if (Node* nb = button(b, nav, k + "/nav/" + std::to_string(i), "", L.navButtons[i], f))
        nb->put("AXDescription", std::string(names[i % 4]));
  }

  if (Node* list = leaf(b, &win, k + "/list", "AXGroup", L.listColumn, f)) {
    if (Node* s = leaf(b, list, k + "/search", "AXTextField", L.search, f)) {
      // The value is empty and the hint goes into the placeholder, so that the hint cannot be
      // taken for typed text.
      s->put("AXValue", std::string());
      s->put("AXPlaceholderValue", L.searchHint.text);
      s->put("AXFocused", flag(r.focus == Focus::search));
      s->part = Part::search;
    }
    Node* scroll = leaf(b, list, k + "/list/scroll", "AXScrollArea", L.list, f);
    if (Node* rows = leaf(b, scroll, k + "/list/rows", "AXList", L.list, f)) {
      rows->put("AXFocused", flag(r.focus == Focus::list));
      // The suffix affects the rows only. The list's own key stays without it, which
      // focusedElementOf relies on to find the list.
      addEntries(b, rows, L, f, k, listRowsSuffix(b.tokens(), k, r), r.knobs.badgeElements);
    }
  }

  if (Node* chat = leaf(b, &win, k + "/chat", "AXGroup", L.chat, f)) {
    text(b, chat, k + "/header", L.header.text, L.header.box, f);
    button(b, chat, k + "/forward", L.forward.label.text, L.forward.box, f);
    if (Node* split = leaf(b, chat, k + "/split", "AXSplitGroup", L.split, f)) {
      const auto& web = r.reading.web;
      if (Node* area = leaf(b, split, k + "/messages", "AXScrollArea", L.messages, f)) {
        // The web view replaces the message rows. Only messages with text lend it their words;
        // product cards and pictures add nothing to it. In the other form, no open conversation
        // means no rows.
        if (web && web->in == WebSubtree::In::messages) {
          std::vector<std::string> texts;
          for (const MessageLayout& m : L.shown)
            if (m.text) texts.push_back(m.text->text);
          addWebSubtree(b, area, k + "/web", L.messages, f, texts, *web);
        } else if (const Conversation* open = openConversation(r)) {
          addMessages(b, area, L, f, k, open->id, messageRowsSuffix(b.tokens(), k, r, L));
        }
        // Runs for either form of the area, so a web view gets the same scroll bar and page
        // actions.
        addScrolling(b, *area, L, f, k);
      }
      leaf(b, split, k + "/grow", "AXGrowArea", L.grow, f);
      if (Node* tools = leaf(b, split, k + "/toolbar", "AXGroup", L.toolbar, f)) {
        static const char* const names[] = {"表情", "图片", "快捷短语"};
        for (std::size_t i = 0; i < L.toolButtons.size(); ++i)
          if (Node* tb =
                  button(b, tools, k + "/toolbar/" + std::to_string(i), "", L.toolButtons[i], f))
            tb->put("AXDescription", std::string(names[i % 3]));
      }
      Node* box = leaf(b, split, k + "/input/scroll", "AXScrollArea", L.input, f);
      if (Node* in = leaf(b, box, k + "/input", "AXTextArea", L.input, f)) {
        in->put("AXValue", r.input);
        // The input and the send button are disabled together for as long as r.sending is not 0.
        in->put("AXFocused", flag(r.focus == Focus::input));
        in->put("AXEnabled", flag(r.sending == 0));
        // The range is counted in UTF-16 units, so an emoji outside the basic plane takes two.
        // Start and length are both cut to the text: with 5 units, a selection of 10 from 3
        // becomes (3, 2), and one from 9 becomes (5, 0).
        const std::int64_t length = utf16Length(r.input);
        const std::int64_t at = std::min(r.selectionAt, length);
        in->put(
            "AXSelectedTextRange",
            AxList{AxNumber::whole(at), AxNumber::whole(std::min(r.selectionLength, length - at))});
        in->part = Part::input;
      }
      if (Node* send =
              button(b, split, k + "/send", L.send.label.text, L.send.box, f, Part::sendButton))
        send->put("AXEnabled", flag(r.sending == 0));
    }
  }

  if (L.side)
    if (Node* side = leaf(b, &win, k + "/side", "AXGroup", *L.side, f)) {
      const auto& web = r.reading.web;
      // As in the message area, the web view stands in for the plain texts, but here it takes each
      // side line.
      if (web && web->in == WebSubtree::In::side) {
        std::vector<std::string> texts;
        for (const TextLine& l : L.sideLines) texts.push_back(l.text);
        addWebSubtree(b, side, k + "/web", *L.side, f, texts, *web);
      } else {
        for (std::size_t i = 0; i < L.sideLines.size(); ++i)
          text(b, side, k + "/side/" + std::to_string(i), L.sideLines[i].text, L.sideLines[i].box,
               f);
      }
    }

  if (L.sheet)
    if (Node* sheet = leaf(b, &win, k + "/sheet", "AXSheet", L.sheet->box, f)) {
      for (std::size_t i = 0; i < L.sheet->texts.size(); ++i)
        text(b, sheet, k + "/sheet/text/" + std::to_string(i), L.sheet->texts[i].text,
             L.sheet->texts[i].box, f);
      // The index is the button's place in the sheet, which tells a press on one from a press on
      // another.
      for (std::size_t i = 0; i < L.sheet->buttons.size(); ++i)
        button(b, sheet, k + "/sheet/button/" + std::to_string(i), L.sheet->buttons[i].label.text,
               L.sheet->buttons[i].box, f, Part::sheetButton, static_cast<int>(i));
    }
}

// Places the main button as deep as the scene asks, to give readers trees of differing depth
// around the same picture position: the button's box is the same at each depth.
void addWorkbench(TreeBuilder& b, Node& win, const Window& w, const WorkbenchScene& wb) {
  const Rect& f = w.frame;
  const std::string k = win.key;
  titleButtons(b, win, f);
  const Rect buttonBox{24, 72, 96, 32};
  Node* body = leaf(b, &win, k + "/body", "AXGroup", {0, 28, f.width, f.height - 28}, f);
  // Depth 1 puts the button directly under the window, beside the body. This comes before the test
  // of `body`, so the button does not depend on the body having been made.
  if (wb.buttonDepth == 1) {
    button(b, &win, k + "/button", wb.buttonTitle, buttonBox, f, Part::workbenchButton);
  }
  if (!body) return;
  text(b, body, k + "/headline", "工作台", {24, 40, 80, 20}, f);
  // The extra buttons follow the main one's slot in steps of 110: the first starts at 134, which
  // is 14 points past the main button's right edge at 120.
  for (std::size_t i = 0; i < wb.buttons.size(); ++i)
    button(b, body, k + "/buttons/" + std::to_string(i), wb.buttons[i],
           {buttonBox.x + 110.0 * static_cast<double>(i + 1), buttonBox.y, 96, 32}, f);
  Node* parent = body;
  // Depth 2 skips this loop and puts the button in the body. Depth 4 adds groups g2 and g3, one
  // inside the other, with the button in g3. If a group comes back null, the chain ends and no
  // button is added.
  for (int level = 2; level < wb.buttonDepth && parent; ++level)
    parent =
        leaf(b, parent, k + "/g" + std::to_string(level), "AXGroup", {16, 64, f.width - 32, 48}, f);
  if (parent && wb.buttonDepth > 1)
    button(b, parent, k + "/button", wb.buttonTitle, buttonBox, f, Part::workbenchButton);
}

void addDialog(TreeBuilder& b, Node& win, const Window& w, const DialogScene& d) {
  const Rect& f = w.frame;
  const std::string k = win.key;
  // The value goes through putAttributes, as the attributes written in the scene do, after
  // windowNode has put its own false.
  nlohmann::json holder = {{"AXModal", d.modal}};
  putAttributes(b, win, At{holder, ""});
  for (std::size_t i = 0; i < d.texts.size(); ++i)
    text(b, &win, k + "/text/" + std::to_string(i), d.texts[i],
         {20, 36 + 26.0 * static_cast<double>(i), f.width - 40, 20}, f);
  // The row of buttons ends 16 points from the right edge, so its start is found by stepping back
  // 106 for each button. With a width of 400 and two buttons, x falls from 384 to 172; the buttons
  // start at 182 and 288, and the last ends at 384.
  double x = f.width - 16;
  for (std::size_t i = d.buttons.size(); i-- > 0;) x -= 96 + 10;
  for (std::size_t i = 0; i < d.buttons.size(); ++i)
    button(b, &win, k + "/button/" + std::to_string(i), d.buttons[i],
           {x + 10 + 106.0 * static_cast<double>(i), f.height - 44, 96, 28}, f, Part::dialogButton,
           static_cast<int>(i));
}

void addNotice(TreeBuilder& b, Node& win, const Window& w, const NoticeScene& n) {
  const Rect& f = w.frame;
  const std::string k = win.key;
  // The scene chooses between a real close button that the window refers to, a bare AXCloseButton
  // attribute with a given value and no button behind it, and neither.
  if (n.closeButton == "element") {
    Node* close = button(b, &win, k + "/close", "", {8, 7, 14, 14}, f, Part::noticeClose);
    if (close) {
      close->put("AXSubrole", std::string("AXCloseButton"));
      win.put("AXCloseButton", TreeBuilder::ref(*close));
    }
  } else if (n.closeButton.is_object()) {
    nlohmann::json holder = {{"AXCloseButton", n.closeButton["value"]}};
    putAttributes(b, win, At{holder, ""});
  }
  text(b, &win, k + "/title", "千牛系统消息", {20, 32, f.width - 40, 20}, f);
  for (std::size_t i = 0; i < n.texts.size(); ++i)
    text(b, &win, k + "/text/" + std::to_string(i), n.texts[i],
         {20, 60 + 26.0 * static_cast<double>(i), f.width - 40, 20}, f);
}

}  // namespace

Node* addWindow(TreeBuilder& b, Node& app, const Window& w) {
  Node* win = nullptr;
  // A raw scene describes its window element itself, so none of the generated title, buttons or
  // content is added to it.
  if (const auto* raw = std::get_if<RawScene>(&w.content)) {
    win = addRawElement(b, &app, At{raw->element, "/element"}, windowKey(w.id), "/element", app.pid,
                        w.id);
    // The default applies only when the scene is silent: a "settable" entry, even an empty one, is
    // left as given.
    if (win && !raw->element.contains("settable")) win->settable = {"AXMain", "AXFocused"};
  } else {
    const auto* dialog = std::get_if<DialogScene>(&w.content);
    win = windowNode(b, app, w, dialog ? dialog->subrole : "AXStandardWindow");
    if (!win) return nullptr;
    if (const auto* r = std::get_if<ReceptionScene>(&w.content)) {
      addReception(b, *win, w, *r);
      // Faults come after the whole reception is built, since they work on the finished window.
      applyReadingFaults(b, app, *win, r->reading);
    }
    if (const auto* wb = std::get_if<WorkbenchScene>(&w.content)) addWorkbench(b, *win, w, *wb);
    if (dialog) addDialog(b, *win, w, *dialog);
    if (const auto* n = std::get_if<NoticeScene>(&w.content)) addNotice(b, *win, w, *n);
    if (std::holds_alternative<PlainScene>(w.content)) titleButtons(b, *win, w.frame);
  }
  // Applies to raw and generated windows alike, and comes last so that the scene's attributes are
  // put after the built-in ones. A raw window may still be null here.
  if (win && !w.attributes.empty()) putAttributes(b, *win, At{w.attributes, "/attributes"});
  return win;
}

// Gives an answer for reception windows only; other kinds, and a reception with no focus, yield
// null.
const Node* focusedElementOf(const Tree& tree, const Window& w, TokenTable& tokens) {
  const auto* r = std::get_if<ReceptionScene>(&w.content);
  if (!r || r->focus == Focus::none) return nullptr;
  const char* part = r->focus == Focus::input  ? "/input"
                     : r->focus == Focus::list ? "/list/rows"
                                               : "/search";
  // The path must match the key addReception gave the node. It is turned into a token first,
  // because the tree is searched by token.
  return tree.find(tokens.of(windowKey(w.id) + part));
}

}  // namespace dunlin::sim
