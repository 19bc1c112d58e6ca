#include "backends/remote.h"

#include <algorithm>
#include <limits>
#include <random>
#include <thread>

#include "backends/no_desktop.h"
#include "backends/wire_codec.h"
#include "backends/wire_subtree.h"
#include "seam/pixel_store.h"

namespace dunlin {
namespace {

using nlohmann::json;
using remote::Clock;
using remote::IoStatus;
using remote::Link;
using remote::LinkPool;
using namespace std::chrono_literals;

// Handles of this backend are the simulator's tokens themselves.
class TokenElements final : public wire::ElementCodec {
 public:
  std::uint64_t toWire(const Element& el) override { return el.token(); }
  Element fromWire(std::uint64_t token) override { return Element(token); }
};

enum class Side { command, capture };

// What one run of a tree read carries at most: a few thousand elements, a
// reply well inside a message frame, and no element begun after a quarter
// of a second, so that a run takes at most that beyond its slowest element.
constexpr std::size_t runElements = 4096;
constexpr std::size_t runBytes = std::size_t{8} << 20;
constexpr std::chrono::milliseconds runTime{250};

class RemoteDesktop final : public Platform {
 public:
  RemoteDesktop(const std::string& path, remote::Timeouts timeouts) : pool_(path, timeouts) {}

  bool reachable() {
    std::unique_ptr<Link> link = pool_.acquire();
    if (!link) return false;
    pool_.release(std::move(link));
    return true;
  }

  bool axTrusted() override { return boolOr(call(req("axTrusted")), none_->axTrusted()); }
  bool axTrustedWithPrompt() override {
    return boolOr(call(req("axTrustedWithPrompt")), none_->axTrustedWithPrompt());
  }

  Element applicationElement(std::int32_t pid) override {
    json r = req("applicationElement");
    r["pid"] = pid;
    if (auto reply = call(std::move(r))) {
      if (auto token = wire::unsignedField(*reply, "v")) return Element(*token);
    }
    return none_->applicationElement(pid);
  }

  AxRead copyAttribute(const Element& el, std::string_view name) override {
    json r = req("copyAttribute");
    r["el"] = el.token();
    r["name"] = name;
    if (auto reply = call(std::move(r))) {
      if (const json* f = wire::field(*reply, "r")) {
        if (auto read = wire::decodeRead(*f, elements_)) return std::move(*read);
      }
    }
    return none_->copyAttribute(el, name);
  }

  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    if (names.empty()) return {};
    json r = req("copyAttributes");
    r["el"] = el.token();
    json list = json::array();
    for (std::string_view n : names) list.push_back(n);
    r["names"] = std::move(list);
    if (auto reply = call(std::move(r))) {
      const json* f = wire::field(*reply, "r");
      if (f && f->is_array() && f->size() == names.size()) {
        std::vector<AxRead> out;
        out.reserve(names.size());
        for (const json& item : *f) {
          auto read = wire::decodeRead(item, elements_);
          if (!read) break;
          out.push_back(std::move(*read));
        }
        if (out.size() == names.size()) return out;
      }
    }
    return Platform::copyAttributes(el, names);
  }

  // One run per round trip, the cursor named so that the simulator can keep
  // it and later runs carry neither frames nor what was met; a simulator
  // that no longer holds it is sent the whole cursor again. A simulator that
  // refuses the request (one from before runs were read at once) is read
  // element by element; one that does not answer counts as gone for the rest
  // of the run, as each element's own read would during the quiet time after
  // a time-out.
  std::vector<SubtreeNode> copySubtree(SubtreeCursor& cursor, const SubtreeQuery& query) override {
    if (cursor.done()) return {};  // nothing left: no run to ask for
    SubtreeQuery run = query;
    run.maxElements = std::min(run.maxElements, runElements);
    run.maxBytes = std::min(run.maxBytes, runBytes);
    run.maxTime = std::min(run.maxTime, runTime);
    while (cursor.far.read == 0) cursor.far.read = readKey_ + ++reads_;
    bool refused = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto reply = call(wire::encodeSubtreeRequest(cursor, run, elements_), Side::command,
                        run.maxTime, &refused);
      if (!reply) break;
      if (cursor.far.kept && wire::boolField(*reply, "unknownRead") == std::optional<bool>(true)) {
        cursor.far.kept = false;
        continue;
      }
      if (auto nodes = wire::takeSubtreeReply(*reply, cursor, query, elements_)) {
        // Names a simulator from before in-run names left out: it ended the
        // run at the entry that needs them.
        for (SubtreeNode& node : *nodes) readActions(*this, query, node);
        return std::move(*nodes);
      }
      break;
    }
    cursor.far.kept = false;
    if (refused) return Platform::copySubtree(cursor, query);
    return none_->copySubtree(cursor, query);
  }

  AxActions copyActionNames(const Element& el) override {
    json r = req("copyActionNames");
    r["el"] = el.token();
    if (auto reply = call(std::move(r))) {
      auto err = wire::integerField(*reply, "err");
      const json* names = wire::field(*reply, "names");
      if (err && fitsInt32(*err) && names && names->is_array()) {
        AxActions out{static_cast<std::int32_t>(*err), {}};
        for (const json& n : *names) {
          if (!n.is_string()) return none_->copyActionNames(el);
          out.names.push_back(n.get<std::string>());
        }
        return out;
      }
    }
    return none_->copyActionNames(el);
  }

  std::int32_t performAction(const Element& el, std::string_view action) override {
    json r = req("performAction");
    r["el"] = el.token();
    r["action"] = action;
    return errOr(call(std::move(r)), none_->performAction(el, action));
  }

  std::int32_t setAttribute(const Element& el, std::string_view name,
                            const AxValue& value) override {
    json r = req("setAttribute");
    r["el"] = el.token();
    r["name"] = name;
    r["value"] = wire::encodeValue(value, elements_);
    return errOr(call(std::move(r)), none_->setAttribute(el, name, value));
  }

  std::vector<RunningApp> runningApplications(std::string_view bundleId) override {
    json r = req("runningApplications");
    r["bundleId"] = bundleId;
    if (auto reply = call(std::move(r))) {
      const json* apps = wire::field(*reply, "apps");
      if (apps && apps->is_array()) {
        std::vector<RunningApp> out;
        for (const json& a : *apps) {
          auto app = wire::decodeApp(a);
          if (!app) return none_->runningApplications(bundleId);
          out.push_back(std::move(*app));
        }
        return out;
      }
    }
    return none_->runningApplications(bundleId);
  }

  std::optional<json> bundleInfo(const std::string& bundleURL) override {
    json r = req("bundleInfo");
    r["url"] = bundleURL;
    if (auto reply = call(std::move(r))) return optionalValue(*reply);
    return none_->bundleInfo(bundleURL);
  }

  std::optional<std::string> frontmostBundleId() override {
    if (auto reply = call(req("frontmostBundleId"))) {
      const json* v = wire::field(*reply, "v");
      if (!v) return std::nullopt;
      if (v->is_string()) return v->get<std::string>();
    }
    return none_->frontmostBundleId();
  }

  std::optional<json> sessionDictionary() override {
    if (auto reply = call(req("sessionDictionary"))) return optionalValue(*reply);
    return none_->sessionDictionary();
  }

  double secondsSinceLastInput() override {
    if (auto reply = call(req("secondsSinceLastInput"))) {
      if (auto v = wire::numberField(*reply, "v")) return *v;
    }
    return none_->secondsSinceLastInput();
  }

  std::optional<json> onScreenWindowList() override {
    if (auto reply = call(req("onScreenWindowList"))) return optionalValue(*reply);
    return none_->onScreenWindowList();
  }

  void postKeyEvent(std::int32_t pid, std::uint16_t keyCode, bool keyDown,
                    std::optional<std::uint64_t> flags) override {
    json r = req("postKeyEvent");
    r["pid"] = pid;
    r["code"] = keyCode;
    r["down"] = keyDown;
    if (flags) r["flags"] = *flags;
    // The reply only keeps the order: the key is in before the next read.
    call(std::move(r));
  }

  bool screenCapturePreflight() override {
    return boolOr(call(req("screenCapturePreflight")), none_->screenCapturePreflight());
  }
  bool screenCaptureRequest() override {
    return boolOr(call(req("screenCaptureRequest")), none_->screenCaptureRequest());
  }

  ShareableContent shareableContent() override {
    if (auto reply = call(req("shareableContent"), Side::capture)) {
      const json* windows = wire::field(*reply, "windows");
      if (windows && windows->is_array()) {
        ShareableContent out;
        if (wire::field(*reply, "error")) {
          out.error = wire::stringField(*reply, "error");
          if (!out.error) return unreachableContent();
        }
        for (const json& w : *windows) {
          auto window = wire::decodeWindow(w);
          if (!window) return unreachableContent();
          out.windows.push_back(std::move(*window));
        }
        return out;
      }
    }
    return unreachableContent();
  }

  double pixelScale(const ShareableWindow& window) override {
    json r = req("pixelScale");
    r["window"] = wire::encodeWindow(window);
    if (auto reply = call(std::move(r), Side::capture)) {
      if (auto v = wire::numberField(*reply, "v")) return *v;
    }
    return none_->pixelScale(window);
  }

  Capture captureWindow(const ShareableWindow& window, int width, int height) override;

  void sleepMicros(std::uint32_t micros) override {
    Clock::time_point start = Clock::now();
    json r = req("sleepMicros");
    r["micros"] = micros;
    if (call(std::move(r), Side::command, std::chrono::microseconds(micros))) return;
    // The simulator went away meanwhile: the caller still gets its wait.
    auto left = start + std::chrono::microseconds(micros) - Clock::now();
    if (left > Clock::duration::zero()) std::this_thread::sleep_for(left);
  }

 private:
  static json req(const char* op) { return json{{"op", op}}; }
  static bool fitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
  }
  static bool boolOr(const std::optional<json>& reply, bool fallback) {
    if (reply) {
      if (auto v = wire::boolField(*reply, "v")) return *v;
    }
    return fallback;
  }
  static std::int32_t errOr(const std::optional<json>& reply, std::int32_t fallback) {
    if (reply) {
      if (auto e = wire::integerField(*reply, "err"); e && fitsInt32(*e)) {
        return static_cast<std::int32_t>(*e);
      }
    }
    return fallback;
  }
  static std::optional<json> optionalValue(const json& reply) {
    if (const json* v = wire::field(reply, "v")) return *v;
    return std::nullopt;
  }
  ShareableContent unreachableContent() const {
    return {"the simulated desktop at " + pool_.path() + " does not answer", {}};
  }

  // One request and its reply message, on a link that is handed back for what
  // follows the reply; nullptr when the simulator did not answer (gone, hung).
  // A link that sat idle may have been closed by a simulator that went away
  // meanwhile; a request that could not even be written there is tried once
  // more on a new connection, which is safe since nothing received it.
  std::unique_ptr<Link> exchange(const json& request, json& reply, Clock::time_point deadline,
                                 Side side) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      bool fresh = true, unsent = false;
      std::unique_ptr<Link> link = pool_.acquire(&fresh);
      if (!link) return nullptr;
      IoStatus s = link->call(request, reply, deadline, &unsent);
      if (s == IoStatus::ok) return link;
      link.reset();
      pool_.failed(s == IoStatus::timedOut && side == Side::command);
      if (fresh || !unsent) return nullptr;
    }
    return nullptr;
  }

  // The reply message of one request; nullopt when the simulator did not answer
  // it or refused it (`refused`, when given, tells which). `extra` stretches
  // the time-out for a call that takes that long by design.
  std::optional<json> call(const json& request, Side side = Side::command,
                           Clock::duration extra = Clock::duration::zero(),
                           bool* refused = nullptr) {
    const remote::Timeouts& t = pool_.timeouts();
    json reply;
    std::unique_ptr<Link> link = exchange(
        request, reply, Clock::now() + extra + (side == Side::capture ? t.capture : t.call), side);
    if (!link) return std::nullopt;
    pool_.release(std::move(link));
    if (wire::field(reply, "fault")) {
      if (refused) *refused = true;
      return std::nullopt;
    }
    return reply;
  }

  LinkPool pool_;
  TokenElements elements_;
  std::unique_ptr<Platform> none_ = makeNoDesktop();
  // Numbers of tree reads: random per process, so that workers sharing a
  // simulator do not name each other's reads.
  std::uint64_t readKey_ = [] {
    std::random_device rd;
    return std::uint64_t{rd()} << 32 ^ rd();
  }();
  std::uint64_t reads_ = 0;
};

Capture RemoteDesktop::captureWindow(const ShareableWindow& window, int width, int height) {
  Capture failed{"the simulated desktop at " + pool_.path() + " does not answer", {}};
  json r = req("captureWindow");
  r["window"] = wire::encodeWindow(window);
  r["width"] = width;
  r["height"] = height;
  Clock::time_point deadline = Clock::now() + pool_.timeouts().capture;
  json reply;
  std::unique_ptr<Link> link = exchange(r, reply, deadline, Side::capture);
  if (!link) return failed;
  IoStatus s = IoStatus::ok;
  Capture out;
  auto w = wire::integerField(reply, "width"), h = wire::integerField(reply, "height");
  bool sized = w && h && *w >= 0 && *h >= 0 && fitsInt32(*w) && fitsInt32(*h);
  if (sized && static_cast<std::uint64_t>(*w) * static_cast<std::uint64_t>(*h) > 0) {
    out.image.width = static_cast<int>(*w);
    out.image.height = static_cast<int>(*h);
    // The size is known: the pixels are read in place, into the buffer an
    // earlier capture gave back.
    const std::uint64_t bytes = static_cast<std::uint64_t>(*w) * static_cast<std::uint64_t>(*h) * 4;
    if (bytes <= wire::maxImageBytes)
      out.image.rgba = reusedPixels(static_cast<std::size_t>(bytes));
    s = link->readBytes(out.image.rgba, deadline);
    if (s == IoStatus::ok &&
        out.image.rgba.size() != static_cast<std::size_t>(*w) * static_cast<std::size_t>(*h) * 4) {
      s = IoStatus::broken;
    }
  }
  if (s != IoStatus::ok) {
    link.reset();
    pool_.failed(false);
    return failed;
  }
  pool_.release(std::move(link));
  if (!sized) return failed;
  if (wire::field(reply, "error")) {
    out.error = wire::stringField(reply, "error");
    if (!out.error) return failed;
  }
  return out;
}

}  // namespace

std::unique_ptr<Platform> connectRemoteDesktop(const std::string& socketPath,
                                               remote::Timeouts timeouts) {
  auto desktop = std::make_unique<RemoteDesktop>(socketPath, timeouts);
  if (!desktop->reachable()) return nullptr;
  return desktop;
}

std::unique_ptr<Platform> connectRemoteDesktop(const std::string& socketPath) {
  return connectRemoteDesktop(socketPath, remote::Timeouts{});
}

ControlResult remoteControl(const std::string& socketPath, const json& request,
                            std::chrono::milliseconds timeout) {
  ControlResult out;
  Clock::time_point deadline = Clock::now() + timeout;
  std::unique_ptr<Link> link = Link::open(socketPath, deadline, out.error);
  if (!link) return out;
  json reply;
  IoStatus s = link->call(json{{"op", "control"}, {"request", request}}, reply, deadline);
  if (s != IoStatus::ok) {
    out.error = socketPath + ": " + wire::describe(s);
  } else if (auto f = wire::stringField(reply, "fault")) {
    out.error = *f;
  } else if (const json* v = wire::field(reply, "v")) {
    out.reply = *v;
  } else {
    out.error = "the simulator's reply has no value";
  }
  return out;
}

}  // namespace dunlin
