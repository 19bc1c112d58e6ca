#include "remote_fake_desktop.h"

#include <limits>

namespace dunlin::testing {

using nlohmann::json;

void Gate::close() {
  std::lock_guard l(m_);
  closed_ = true;
}
void Gate::open() {
  std::lock_guard l(m_);
  closed_ = false;
  cv_.notify_all();
}
void Gate::pass() {
  std::unique_lock l(m_);
  ++waiting_;
  cv_.wait(l, [&] { return !closed_; });
  --waiting_;
}
int Gate::waiting() {
  std::lock_guard l(m_);
  return waiting_;
}

namespace {
AxRead ok(AxValue v) { return {axerr::success, std::move(v)}; }
Element el(std::uint64_t t) { return Element(t); }
}  // namespace

FakeDesktop::FakeDesktop() {
  attrs_[app] = {{"AXRole", ok(std::string("AXApplication"))},
                 {"AXTitle", ok(std::string("Workbench"))},
                 {"AXChildren", ok(AxList{el(menuBar), el(window)})},
                 {"AXWindows", ok(AxList{el(window)})},
                 {"AXFocusedWindow", ok(el(window))}};
  attrs_[window] = {
      {"AXRole", ok(std::string("AXWindow"))},
      {"AXTitle", ok(std::string("xx-接待中心"))},
      {"AXPosition", ok(AxPoint{-10.5, 20})},
      {"AXSize", ok(AxSize{1200, 800})},
      {"AXChildren", ok(AxList{el(input), el(button)})},
      {"AXMain", ok(AxNumber::boolean(true))},
      {"AXModal", ok(AxNumber::boolean(false))},
      {"AXCloseButton", ok(el(button))},
      {"AXMinimized", {axerr::attributeUnsupported, {}}},
      {"AXOdd",
       ok(AxList{std::string("\xff\xfe bytes\0nul", 13),
                 AxNumber::whole((std::int64_t{1} << 53) + 1),
                 AxNumber::fraction(std::numeric_limits<double>::quiet_NaN()),
                 AxNumber::fraction(-0.0), AxOther{"AXValueRange"}, AxList{AxList{AxPoint{1, 2}}},
                 AxValue{}, AxNumber::whole(std::numeric_limits<std::int64_t>::min())})},
  };
  attrs_[input] = {{"AXRole", ok(std::string("AXTextArea"))},
                   {"AXValue", ok(std::string(""))},
                   {"AXFocused", ok(AxNumber::boolean(false))},
                   {"AXPosition", ok(AxPoint{0.25, 700})},
                   {"AXSize", ok(AxSize{0, 60})}};
  attrs_[button] = {{"AXRole", ok(std::string("AXButton"))},
                    {"AXTitle", ok(std::string("发送"))},
                    {"AXEnabled", ok(AxNumber::whole(1))},
                    {"AXDescription", {axerr::success, {}}},
                    {"AXPosition", ok(AxPoint{1100, 760})}};
  attrs_[menuBar] = {{"AXRole", ok(std::string("AXMenuBar"))}, {"AXChildren", ok(AxList{})}};
  actions_[button] = {"AXPress", "AXShowMenu"};
  actions_[window] = {"AXRaise"};
}

json FakeDesktop::events() {
  std::lock_guard l(m_);
  return events_;
}

json FakeDesktop::control(const json& request) {
  std::lock_guard l(m_);
  std::string op = request.is_object() && request.contains("op") && request["op"].is_string()
                       ? request["op"].get<std::string>()
                       : "";
  if (op == "events") return {{"ok", true}, {"events", events_}};
  if (op == "captureError") {
    if (request.contains("text") && request["text"].is_string()) {
      captureError_ = request["text"].get<std::string>();
    } else {
      captureError_.reset();
    }
    return {{"ok", true}};
  }
  return {{"ok", false}, {"error", "unknown op"}};
}

Element FakeDesktop::applicationElement(std::int32_t p) {
  // Another pid gets an element that answers nothing, as a gone process does.
  return Element(p == pid ? std::uint64_t{app} : 0x7000 + static_cast<std::uint64_t>(p));
}

AxRead FakeDesktop::readLocked(std::uint64_t token, std::string_view name) {
  auto node = attrs_.find(token);
  if (node == attrs_.end()) return {axerr::invalidElement, {}};
  auto a = node->second.find(name);
  if (a == node->second.end()) return {axerr::noValue, {}};
  return a->second;
}

AxRead FakeDesktop::copyAttribute(const Element& e, std::string_view name) {
  readGate.pass();
  std::lock_guard l(m_);
  return readLocked(e.token(), name);
}

std::vector<AxRead> FakeDesktop::copyAttributes(const Element& e,
                                                std::span<const std::string_view> names) {
  readGate.pass();
  std::lock_guard l(m_);
  std::vector<AxRead> out;
  for (auto n : names) out.push_back(readLocked(e.token(), n));
  return out;
}

AxActions FakeDesktop::copyActionNames(const Element& e) {
  std::lock_guard l(m_);
  if (!attrs_.count(e.token())) return {axerr::invalidElement, {}};
  auto it = actions_.find(e.token());
  if (it == actions_.end()) return {axerr::success, {}};
  return {axerr::success, it->second};
}

std::int32_t FakeDesktop::performAction(const Element& e, std::string_view action) {
  std::lock_guard l(m_);
  if (!attrs_.count(e.token())) return axerr::invalidElement;
  auto it = actions_.find(e.token());
  if (it == actions_.end() ||
      std::find(it->second.begin(), it->second.end(), action) == it->second.end()) {
    return axerr::actionUnsupported;
  }
  events_.push_back({{"press", e.token()}, {"action", action}});
  return axerr::success;
}

std::int32_t FakeDesktop::setAttribute(const Element& e, std::string_view name,
                                       const AxValue& value) {
  std::lock_guard l(m_);
  auto node = attrs_.find(e.token());
  if (node == attrs_.end()) return axerr::invalidElement;
  if (e.token() != input || (name != "AXValue" && name != "AXFocused")) {
    return axerr::attributeUnsupported;
  }
  json what;
  if (auto s = value.get<std::string>()) {
    what = json::binary(std::vector<std::uint8_t>(s->begin(), s->end()));
  } else if (auto n = value.get<AxNumber>()) {
    what = n->value;
  } else {
    return axerr::illegalArgument;
  }
  node->second[std::string(name)] = ok(value);
  events_.push_back({{"set", name}, {"value", what}});
  return axerr::success;
}

std::vector<RunningApp> FakeDesktop::runningApplications(std::string_view id) {
  if (id != bundleId) return {};
  return {{pid, true, std::string(bundleURL)}, {pid + 1, false, std::nullopt}};
}

std::optional<json> FakeDesktop::bundleInfo(const std::string& url) {
  if (url != bundleURL) return std::nullopt;
  return json{{"CFBundleShortVersionString", "9.1.0"}, {"CFBundleVersion", 91}};
}

std::optional<json> FakeDesktop::sessionDictionary() {
  return json{{"CGSSessionScreenIsLocked", false},
              {"kCGSSessionOnConsoleKey", true},
              {"kCGSessionLoginDoneKey", 1.5}};
}

std::optional<json> FakeDesktop::onScreenWindowList() {
  return json::array(
      {{{"kCGWindowLayer", 0}, {"kCGWindowOwnerName", "Workbench"}}, {{"kCGWindowLayer", "25"}}});
}

void FakeDesktop::postKeyEvent(std::int32_t p, std::uint16_t code, bool down,
                               std::optional<std::uint64_t> flags) {
  std::lock_guard l(m_);
  json e{{"key", code}, {"pid", p}, {"down", down}};
  if (flags) e["flags"] = *flags;
  events_.push_back(std::move(e));
}

ShareableContent FakeDesktop::shareableContent() {
  return {std::nullopt,
          {{7, std::string(bundleId), std::string("xx-接待中心"), true, {-10.5, 20, 1200, 800}},
           {8, std::nullopt, std::nullopt, false, {0, 0, 0, 0}}}};
}

double FakeDesktop::pixelScale(const ShareableWindow& w) { return w.windowId == 7 ? 2 : 1; }

Bitmap fakePattern(int width, int height) {
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = b.row(y);
    for (int x = 0; x < width; ++x) {
      row[x * 4 + 0] = static_cast<std::uint8_t>(x * 7 + y);
      row[x * 4 + 1] = static_cast<std::uint8_t>(y * 13);
      row[x * 4 + 2] = static_cast<std::uint8_t>(x ^ y);
      row[x * 4 + 3] = 255;
    }
  }
  return b;
}

Capture FakeDesktop::captureWindow(const ShareableWindow& w, int width, int height) {
  captureGate.pass();
  std::optional<std::string> error;
  {
    std::lock_guard l(m_);
    error = captureError_;
  }
  if (error) return {error, {}};
  if (w.windowId != 7) return {"window not found", {}};
  return {std::nullopt, fakePattern(width, height)};
}

void FakeDesktop::sleepMicros(std::uint32_t micros) {
  std::lock_guard l(m_);
  events_.push_back({{"sleep", micros}});
}

}  // namespace dunlin::testing
