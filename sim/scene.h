// The live state of the simulated desktop: what a scene document describes,
// as plain records. The accessibility tree and the pictures are generated
// from it; behaviours and control requests change it. docs/scene.md is the
// reference of the document form.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "reading.h"
#include "seam/geometry.h"
#include "slow_ax.h"

namespace dunlin::sim {

enum class Side { buyer, seller };

// Where a seller message stands with the server: taken by the workbench and
// still on its way, never delivered, or delivered (the plain case).
enum class Delivery { done, pending, failed };

struct Product {
  std::string title;
  std::string price;
  std::uint32_t seed = 1;
};

// Exactly one of text, picture and product is shown.
struct Message {
  Side from = Side::buyer;
  std::string time;  // a grey stamp above the message; "" for none
  std::string text;
  std::optional<std::uint32_t> picture;  // the seed of a photo
  double pictureWidth = 160, pictureHeight = 120;
  std::optional<Product> product;
  Delivery delivery = Delivery::done;
};

// How a long conversation comes into view: only its newest messages at
// first, older ones a page at a time once the view reaches the top.
struct HistoryPaging {
  std::size_t unloaded = 0;  // the oldest messages not loaded yet
  int page = 20;             // messages each load brings
  double delayMs = 300;      // from reaching the top to the page landing
};

struct Conversation {
  std::string id;  // stable across list moves; element tokens follow it
  std::string nick;
  int unread = 0;
  std::optional<std::string> preview;  // default: from the last message
  std::optional<std::string> time;     // default: the last stamp
  std::vector<std::string> info;       // side-panel lines while it is open
  std::vector<Message> messages;
  std::string draft;  // the box text while another conversation is open (knobs.drafts)
  std::optional<HistoryPaging> history;  // unset: every message loaded
  double scroll = 0;                     // points the message view is scrolled up from the bottom
  bool loading = false;  // a page of older messages is on its way (not in the document)
};

struct TimedEvent;

// What a press of one sheet button does beyond closing the sheet.
struct SheetEffect {
  enum class Kind { close, keep, restore, send, act } kind = Kind::close;
  std::shared_ptr<const TimedEvent> action;  // act: done `at` seconds after the press
};

struct Sheet {
  std::vector<std::string> texts;
  std::vector<std::string> buttons;
  bool closes = true;               // a press of any of its buttons closes it
  bool takesText = false;           // raised by Return, it empties the box and holds the text
  std::optional<std::string> held;  // the text it took
  std::string heldConv;             // the conversation open when it took it
  std::map<std::string, SheetEffect> effects;  // by button title
};

enum class WriteRule { accept, trim, refuse };
// plain: the box empties when the message is delivered; clearFirst: the box
// empties when the workbench takes the message, delivered later; confirmFirst:
// the box keeps the text until the server confirms.
enum class SendModel { plain, clearFirst, confirmFirst };
enum class Focus { none, input, list, search };

struct ReceptionKnobs {
  WriteRule inputWrite = WriteRule::accept;
  bool inputFocusRefused = false;
  int loseReturns = 0;               // Returns still to be ignored
  std::optional<Sheet> returnSheet;  // raised by Return instead of sending
  bool returnSheetSends = false;     // ... or as well as sending
  bool headerFollows = true;
  int moveStep = 1;  // entries per arrow key
  bool arrowsNeedListFocus = false;
  bool badgeElements = true;  // false: unread badges are drawn, not in the tree
  SendModel sendModel = SendModel::plain;
  bool deliveryFails = false;  // the server never confirms: the message gets a failure mark
  bool drafts = false;         // box text per conversation; a switch re-creates the box
};

struct ReceptionDelays {
  double send = 0.3;        // Return to message sent and box cleared
  double header = 0.25;     // selection change to header change
  double sheetClose = 0.2;  // sheet button press to sheet gone
  double confirm = 1;       // message taken to server confirmation (not the plain model)
};

struct ReceptionScene {
  std::vector<std::string> accounts;  // the tabs of the top strip
  std::optional<int> account;         // the selected tab
  std::string status = "在线";        // "" shows no status word
  std::vector<Conversation> conversations;
  std::optional<int> selected;
  std::string header;  // what the header shows
  std::string input;
  // The box's caret or selection, in UTF-16 units of `input` (location,
  // length), clamped to the text when shown.
  std::int64_t selectionAt = 0, selectionLength = 0;
  // Replies the workbench is sending: from a Return it handled until the
  // reply is taken (the box emptied) or, where the box keeps the text while
  // it sends, until the server answers. Meanwhile the box and the send
  // button show disabled.
  int sending = 0;
  Focus focus = Focus::none;
  std::optional<Sheet> sheet;
  std::optional<std::vector<std::string>> side;  // nullopt: no side panel
  ReceptionKnobs knobs;
  ReceptionDelays delays;
  ReadingKnobs reading;
};

// What pressing a button does: open what it opens, nothing, or refuse.
struct PressRule {
  bool acts = true;
  std::int32_t refuse = 0;  // non-zero: the press fails with this code
};

struct WorkbenchScene {
  std::string buttonTitle = "接待中心";
  int buttonDepth = 3;  // levels below the window
  PressRule press;      // acts: shows the first hidden reception window
  double openDelay = 0.8;
  std::vector<std::string> buttons;  // other buttons beside it
};

struct DialogScene {
  std::vector<std::string> texts;
  std::vector<std::string> buttons;
  std::string subrole = "AXDialog";
  nlohmann::json modal = true;  // the "AXModal" attribute, in attribute notation
  bool closes = true;
  double closeDelay = 0.2;
};

struct NoticeScene {
  std::vector<std::string> texts;
  // "element" (a close button), "none" (no such attribute), or any attribute
  // value in attribute notation.
  nlohmann::json closeButton = "element";
  bool closes = true;
  double closeDelay = 0.3;
};

struct PlainScene {};

struct RawScene {
  nlohmann::json element;  // the window element, checked when loaded
};

using WindowContent =
    std::variant<ReceptionScene, WorkbenchScene, DialogScene, NoticeScene, PlainScene, RawScene>;

struct Window {
  std::uint32_t id = 0;
  std::string title;
  std::optional<std::optional<std::string>> captureTitle;  // unset: the title
  Rect frame;
  bool shown = true;  // false: not open (yet, or any more)
  bool minimized = false;
  bool main = false;
  bool focused = false;
  bool takesFocus = false;       // becomes its app's focused window when it appears
  std::optional<bool> onScreen;  // unset: not minimised
  int layer = 0;
  std::optional<double> scale;                           // unset: the desktop's
  nlohmann::json attributes = nlohmann::json::object();  // overrides, attribute notation
  WindowContent content;

  bool isOnScreen() const { return onScreen.value_or(!minimized); }
  std::optional<std::string> shareableTitle() const {
    return captureTitle ? *captureTitle : std::optional<std::string>(title);
  }
};

struct App {
  std::optional<std::string> bundleId;
  std::string name;
  std::int32_t pid = 0;
  bool active = false;
  std::optional<std::string> bundleURL;
  nlohmann::json info;                        // null: no information dictionary
  std::optional<nlohmann::json> windowsAttr;  // overrides "AXWindows"
  std::vector<Window> windows;
  double lag = 0;                      // seconds before it handles each event, in order
  bool backgroundKeysIgnored = false;  // keys reach it only while it is active
  bool focusRouting = false;           // keys go to the focused window's focused element
};

struct Trust {
  bool accessibility = true;
  bool screenCapture = true;
  bool accessibilityPromptGrants = false;
  bool screenCaptureRequestGrants = false;
};

struct CaptureKnobs {
  double scale = 2;
  std::optional<std::string> error;      // every window capture fails so
  std::optional<std::string> listError;  // the window listing fails so
  double stallSeconds = 0;               // real seconds before a capture answers
};

// Something that happens by itself at a time after loading.
struct TimedEvent {
  double at = 0;
  enum class Kind { select, set, arrive, rebuild } kind = Kind::select;
  std::string nick;      // select, arrive
  std::string pointer;   // set
  nlohmann::json value;  // set
  Message message;       // arrive
  std::string rebuild;   // "input" or "window": made again, old handles fail
};

// An event the workbench receives, as a reaction or a dropping fault names it.
// Unset fields match anything.
struct Trigger {
  enum class On { key, ret, write, press } on = On::key;  // ret: Return down or the send button
  std::optional<std::int32_t> pid;
  std::optional<std::uint16_t> code;  // key
  std::optional<bool> down;           // key
  std::optional<bool> command;        // key: with the Command flag
  std::optional<std::string> path;    // write, press: the element path
  std::optional<std::string> name;    // write: the attribute
  std::optional<std::string> title;   // press: the element's title
};

// Something the workbench does when it has handled an event; `action.at` is
// the delay after it.
struct Reaction {
  Trigger when;
  TimedEvent action;
  int times = 1;  // still to come; -1: every time
};

// Events the workbench never handles.
struct Drop {
  Trigger when;
  int skip = 0;   // matching events let through first
  int count = 1;  // then dropped; -1: every one
};

struct Vanish {
  std::string path;  // an element path
  int afterReads = 0;
};

struct Scene {
  nlohmann::json session;  // null: no session dictionary
  Trust trust;
  double idleSeconds = 1;
  std::optional<nlohmann::json> frontmost;   // unset: the active app's; null: none
  std::optional<nlohmann::json> windowList;  // unset: generated; null: none
  CaptureKnobs capture;
  std::vector<App> apps;
  std::vector<TimedEvent> timeline;
  std::vector<Vanish> vanish;
  std::vector<Drop> drops;
  std::vector<Reaction> reactions;
  SlowAx ax;
};

// Throws SceneError naming the JSON pointer of the fault.
Scene parseScene(const nlohmann::json& doc);

// The document of a scene, every default written out; parseScene gives the
// same scene back.
nlohmann::json sceneToJson(const Scene& scene);

// Lookups by identity; nullptr when there is none.
App* appOfPid(Scene& scene, std::int32_t pid);
const App* appOfPid(const Scene& scene, std::int32_t pid);
Window* windowOfId(Scene& scene, std::uint32_t id);
const Window* windowOfId(const Scene& scene, std::uint32_t id);

// The length of a text in UTF-16 units, as a platform text range counts it.
std::int64_t utf16Length(std::string_view text);

}  // namespace dunlin::sim
