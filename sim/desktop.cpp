/*
 * Runs a simulated desktop behind the Desktop interface: one World under one mutex answers
 * accessibility calls, window lists, key events, captures and JSON control requests. A call
 * typically takes the lock, lets due events happen through catchUp, then reads or changes the
 * world, so events take effect as calls arrive and not on a thread of their own. Slow
 * accessibility calls end in wait, which lets their cost pass on the real or the virtual clock.
 * Captures pick a drawing under the lock, render it outside, and store the text lines it showed
 * for the "truth" op.
 */
#include "desktop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "ax_json.h"
#include "base/mutex.h"
#include "behaviour.h"
#include "message_truth.h"
#include "message_view.h"
#include "paint.h"
#include "seam/pixel_store.h"
#include "window_frame.h"
#include "world.h"

namespace dunlin::sim {
namespace {

using nlohmann::json;

// What an untrusted process gets from every accessibility call.
constexpr std::int32_t kApiDisabled = -25211;
// The shareable list and a single capture refuse with this same text when the scene withholds
// screen capture.
constexpr const char* kCaptureDeclined =
    "The user declined TCCs for application, window, display capture";
// 2^26 is 67,108,864 pixels, or 256 MiB at four bytes each. It bounds both the size a caller asks
// for and the window's own picture.
constexpr std::int64_t kMaxCapturePixels = std::int64_t{1} << 26;

// A picture of the window would have at least one pixel and not too many.
bool drawable(const Drawing& d, double scale) {
  // Multiplied as doubles, so large sides cannot overflow an integer, and a NaN side makes the
  // whole test false. A 1200 x 880 window at scale 2 gives 2400 x 1760, or 4,224,000 pixels, well
  // within the limit.
  double w = d.width * scale, h = d.height * scale;
  return w >= 1 && h >= 1 && w * h <= static_cast<double>(kMaxCapturePixels);
}

json rectJson(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The image at exactly the size asked for: what lies beyond is transparent.
Bitmap fitted(const Bitmap& image, int width, int height) {
  Bitmap out;
  out.width = width;
  out.height = height;
  // The cast comes first so that the product is taken in size_t and not in int. The buffer's
  // earlier contents are not relied on: either the whole copy overwrites them or they are cleared
  // first.
  out.rgba = reusedPixels(static_cast<std::size_t>(width) * height * 4);
  if (image.width == width && image.height == height) {
    std::memcpy(out.rgba.data(), image.rgba.data(), out.rgba.size());
    return out;
  }
  std::fill(out.rgba.begin(), out.rgba.end(), 0);
  // Only the overlap is copied, from the top left corner; nothing is scaled. A 100 x 50 image
  // asked for at 80 x 60 keeps its left 80 columns, and the last 10 rows stay transparent.
  int w = std::min(width, image.width), h = std::min(height, image.height);
  for (int y = 0; y < h; ++y)
    std::memcpy(out.row(y), image.row(y), static_cast<std::size_t>(w) * 4);
  return out;
}

// The window list the window server would give for the scene's windows.
json generatedWindowList(const Scene& s) {
  json list = json::array();
  for (const App& app : s.apps)
    for (const Window& w : app.windows) {
      // Both conditions have to hold here, whereas shareableContent drops only windows that are
      // not shown and reports being on screen as a flag.
      if (!w.shown || !w.isOnScreen()) continue;
      list.push_back({{"kCGWindowLayer", w.layer},
                      {"kCGWindowOwnerName", app.name},
                      {"kCGWindowOwnerPID", app.pid},
                      {"kCGWindowNumber", w.id},
                      {"kCGWindowName", w.title},
                      {"kCGWindowBounds",
                       {{"X", w.frame.x},
                        {"Y", w.frame.y},
                        {"Width", w.frame.width},
                        {"Height", w.frame.height}}}});
    }
  return list;
}

// Locking happens in the public methods and the control ops, never in the helpers marked
// DUNLIN_REQUIRES, which expect mu_ to be held already. Results leave as copies or with shared
// ownership, so they stay valid when the world changes afterwards.
class SimDesktop final : public Desktop {
 public:
  // Calls load without the lock it asks for: no other thread can know the object yet, and Clang's
  // thread-safety analysis does not check constructors.
  SimDesktop(Scene scene, ClockKind clock) : clock_(clock) { load(std::move(scene)); }

  // --- Accessibility ---

  bool axTrusted() override {
    UniqueLock lock(mu_);
    catchUp();
    return world_.scene.trust.accessibility;
  }

  bool axTrustedWithPrompt() override {
    UniqueLock lock(mu_);
    catchUp();
    Trust& t = world_.scene.trust;
    // The answer is the state before the prompt, so a grant made here shows only from the next
    // call on. screenCaptureRequest differs and reports the new state at once.
    bool was = t.accessibility;
    if (!was) {
      world_.log({{"type", "prompt"}, {"what", "accessibility"}});
      if (t.accessibilityPromptGrants) t.accessibility = true;
    }
    return was;
  }

  Element applicationElement(std::int32_t pid) override {
    UniqueLock lock(mu_);
    catchUp();
    // The pid is not checked against the scene here; whether the handle leads to an element is
    // found out when it is used.
    return Element(world_.tokens.of(appKey(pid)));
  }

  AxRead copyAttribute(const Element& el, std::string_view name) override {
    UniqueLock lock(mu_);
    catchUp();
    const std::string_view names[] = {name};
    Slowed slowed = slow(el, names, true);
    // A read that fails for slowness never reaches the element, so it does not use up one of the
    // reads after which the element vanishes.
    AxRead out = slowed.fails[0] ? AxRead{axerr::cannotComplete, {}} : read(el, name);
    // Comes after the answer is taken, so what falls due during the wait cannot change it.
    wait(lock, slowed.ms);
    return out;
  }

  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    UniqueLock lock(mu_);
    catchUp();
    Slowed slowed = slow(el, names, true);
    std::vector<AxRead> out;
    out.reserve(names.size());
    // An element that counts no reads is found once for all of them. One
    // that counts them is reached per read: its last read may make the tree
    // again.
    const Node* n = world_.scene.trust.accessibility ? world_.tree().find(el.token()) : nullptr;
    // Without a node in hand each name goes through read, which also finds the right code for an
    // untrusted process or a dead handle. With a limit of 2, no earlier reads and three names, the
    // first two are answered and the third gives invalidElement.
    if (n && n->vanishAfterReads) n = nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (slowed.fails[i]) {
        out.push_back(AxRead{axerr::cannotComplete, {}});
      } else if (n) {
        // n stays valid for the whole loop, because read, which may change the tree, is called
        // only when n is null.
        const AxRead* r = n->find(names[i]);
        out.push_back(r ? *r : AxRead{axerr::attributeUnsupported, {}});
      } else {
        out.push_back(read(el, names[i]));
      }
    }
    wait(lock, slowed.ms);
    return out;
  }

  AxActions copyActionNames(const Element& el) override {
    UniqueLock lock(mu_);
    catchUp();
    const std::string_view names[] = {""};
    Slowed slowed = slow(el, names, true);
    AxActions out{axerr::cannotComplete, {}};
    if (!slowed.fails[0]) {
      std::int32_t err = axerr::success;
      // reach counts this like an attribute read, so asking for the actions can also be what makes
      // an element vanish.
      const Node* n = reach(el, err);
      out = n ? n->actions : AxActions{err, {}};
    }
    wait(lock, slowed.ms);
    return out;
  }

  std::int32_t performAction(const Element& el, std::string_view action) override {
    UniqueLock lock(mu_);
    catchUp();
    const std::string_view names[] = {""};
    // Passing false leaves out the scene's chance of failed reads, so only a time-out can stop a
    // press here, and then nothing is pressed at all.
    Slowed slowed = slow(el, names, false);
    std::int32_t err = axerr::cannotComplete;
    if (!slowed.fails[0]) {
      err = axerr::success;
      if (const Node* n = reach(el, err)) {
        Node target = *n;  // the behaviour may make the tree again
        err = pressElement(world_, target, action);
      }
    }
    wait(lock, slowed.ms);
    return err;
  }

  std::int32_t setAttribute(const Element& el, std::string_view name,
                            const AxValue& value) override {
    UniqueLock lock(mu_);
    catchUp();
    const std::string_view names[] = {name};
    Slowed slowed = slow(el, names, false);
    std::int32_t err = axerr::cannotComplete;
    if (!slowed.fails[0]) {
      err = axerr::success;
      if (const Node* n = reach(el, err)) {
        // Copied as in performAction: the write may make the tree again and leave n pointing at
        // nothing.
        Node target = *n;
        err = writeAttribute(world_, target, name, value);
      }
    }
    wait(lock, slowed.ms);
    return err;
  }

  // --- Applications ---

  std::vector<RunningApp> runningApplications(std::string_view bundleId) override {
    UniqueLock lock(mu_);
    catchUp();
    std::vector<RunningApp> out;
    for (const App& a : world_.scene.apps)
      if (a.bundleId && *a.bundleId == bundleId) out.push_back({a.pid, a.active, a.bundleURL});
    return out;
  }

  std::optional<json> bundleInfo(const std::string& bundleURL) override {
    UniqueLock lock(mu_);
    catchUp();
    // The first application with exactly this URL decides. If its info is null the answer is
    // empty, even when a later one shares the URL.
    for (const App& a : world_.scene.apps)
      if (a.bundleURL && *a.bundleURL == bundleURL)
        return a.info.is_null() ? std::nullopt : std::optional<json>(a.info);
    return std::nullopt;
  }

  std::optional<std::string> frontmostBundleId() override {
    UniqueLock lock(mu_);
    catchUp();
    const Scene& s = world_.scene;
    // A frontmost entry overrides the active flags: a string is the answer, and another value such
    // as null means nothing is in front. Without the entry the first active application decides,
    // and the answer is empty if it has no bundle id.
    if (s.frontmost)
      return s.frontmost->is_string() ? std::optional<std::string>(s.frontmost->get<std::string>())
                                      : std::nullopt;
    for (const App& a : s.apps)
      if (a.active) return a.bundleId;
    return std::nullopt;
  }

  // --- Session and window server ---

  std::optional<json> sessionDictionary() override {
    UniqueLock lock(mu_);
    catchUp();
    const json& d = world_.scene.session;
    return d.is_null() ? std::nullopt : std::optional<json>(d);
  }

  double secondsSinceLastInput() override {
    UniqueLock lock(mu_);
    catchUp();
    // idleSeconds holds as of idleSetAt, so the time since then is added: 4.2 set at time 0 reads
    // 14.2 ten seconds later.
    return world_.scene.idleSeconds +
           static_cast<double>(world_.nowMicros - world_.idleSetAt) / 1e6;
  }

  std::optional<json> onScreenWindowList() override {
    UniqueLock lock(mu_);
    catchUp();
    const Scene& s = world_.scene;
    // The scene's list has three states: absent, and one is generated from the windows; null, and
    // the call yields no list; anything else is returned as written.
    if (!s.windowList) return generatedWindowList(s);
    return s.windowList->is_null() ? std::nullopt : std::optional<json>(*s.windowList);
  }

  // --- Keyboard ---

  void postKeyEvent(std::int32_t pid, std::uint16_t keyCode, bool keyDown,
                    std::optional<std::uint64_t> flags) override {
    UniqueLock lock(mu_);
    catchUp();
    keyEvent(world_, pid, keyCode, keyDown, flags);
  }

  // --- Screen capture ---

  bool screenCapturePreflight() override {
    UniqueLock lock(mu_);
    catchUp();
    return world_.scene.trust.screenCapture;
  }

  bool screenCaptureRequest() override {
    UniqueLock lock(mu_);
    catchUp();
    Trust& t = world_.scene.trust;
    if (!t.screenCapture) {
      world_.log({{"type", "prompt"}, {"what", "screenCapture"}});
      if (t.screenCaptureRequestGrants) t.screenCapture = true;
    }
    // Read after the request, so a grant counts at once, and later requests log no further prompt
    // while it lasts.
    return t.screenCapture;
  }

  ShareableContent shareableContent() override {
    UniqueLock lock(mu_);
    catchUp();
    const Scene& s = world_.scene;
    // Tested before the scene's own list error, so a missing permission wins when both apply.
    if (!s.trust.screenCapture) return {kCaptureDeclined, {}};
    if (s.capture.listError) return {*s.capture.listError, {}};
    ShareableContent out;
    for (const App& a : s.apps)
      for (const Window& w : a.windows)
        if (w.shown)
          out.windows.push_back({w.id, a.bundleId, w.shareableTitle(), w.isOnScreen(), w.frame});
    return out;
  }

  double pixelScale(const ShareableWindow& window) override {
    UniqueLock lock(mu_);
    catchUp();
    const Window* w = windowOfId(world_.scene, window.windowId);
    // The window's own scale wins over the scene's. An unknown id gets the scene's scale instead
    // of an error.
    return w && w->scale ? *w->scale : world_.scene.capture.scale;
  }

  Capture captureWindow(const ShareableWindow& window, int width, int height) override {
    std::shared_ptr<const Rendered> r;
    if (std::optional<std::string> error = windowPicture(window, width, height, r))
      return {error, {}};
    // Copies the pixels even when the size matches, so the caller owns them; captureShared spares
    // that copy.
    return {std::nullopt, fitted(r->image, width, height)};
  }

  SharedCapture captureShared(const ShareableWindow& window, int width, int height) override {
    std::shared_ptr<const Rendered> r;
    if (std::optional<std::string> error = windowPicture(window, width, height, r))
      return {error, {}};
    // At a matching size the picture goes out uncopied. The pointer aims at the image but shares
    // ownership of the whole Rendered, which therefore lives as long as the caller holds it.
    if (r->image.width == width && r->image.height == height)
      return {std::nullopt, std::shared_ptr<const Bitmap>(r, &r->image)};
    return {std::nullopt, std::shared_ptr<const Bitmap>(
                              new Bitmap(fitted(r->image, width, height)), [](const Bitmap* b) {
                                // Passes the pixel buffer on before the bitmap is deleted, where a
                                // plain delete would free it. The const_cast is allowed because
                                // the bitmap was created non-const, and the deleter runs only when
                                // no owner is left.
                                keepPixels(std::move(const_cast<Bitmap*>(b)->rgba));
                                delete b;
                              })};
  }

  // The window's picture for a capture of width x height pixels, or why
  // there is none.
  std::optional<std::string> windowPicture(const ShareableWindow& window, int width, int height,
                                           std::shared_ptr<const Rendered>& out) {
    std::shared_ptr<const Drawing> drawing;
    double scale = 1, stall = 0;
    std::optional<std::string> error;
    {
      // The lock covers only the choice of what to draw. The drawing is immutable and kept alive
      // by its shared pointer, so it can be rendered after the lock is gone even if the scene
      // changes meanwhile.
      UniqueLock lock(mu_);
      catchUp();
      const Scene& s = world_.scene;
      if (!s.trust.screenCapture) return kCaptureDeclined;
      const Window* w = windowOfId(s, window.windowId);
      if (!w || !w->shown) return "The window is no longer available";
      // Copied out because the scene may be replaced once the lock is released. The two refusals
      // above return at once, while the scene's own error is reported only after the stall.
      stall = s.capture.stallSeconds;
      error = s.capture.error;
      if (!error) {
        drawing = drawingOf(window.windowId, *w);
        scale = w->scale.value_or(s.capture.scale);
      }
    }
    pause(stall);  // a stalled capture never holds the model
    // Has to come before the size test: with an error no drawing was made, and the test reads
    // through that pointer.
    if (error) return error;
    // The cast keeps the product in 64 bits: 50000 x 50000 is 2,500,000,000, more than a 32-bit
    // int holds. The window's own picture is checked as well, since it can be too large when the
    // size asked for is not.
    if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height > kMaxCapturePixels ||
        !drawable(*drawing, scale))
      return "The capture size is out of range";
    out = frame_.picture(window.windowId, std::move(drawing), scale);
    {
      MutexLock lock(mu_);
      // The "truth" op answers from this until a newer picture is made. If the scene changed
      // during rendering, the lines still describe the picture handed out.
      world_.truth[window.windowId] = out->truth;
    }
    return std::nullopt;
  }

  // --- Time ---

  void sleepMicros(std::uint32_t micros) override {
    // The real clock sleeps without the lock, so other threads can go on, and what falls due
    // meanwhile happens at the next catchUp. The virtual clock does not sleep but moves ahead at
    // once.
    if (clock_ == ClockKind::real) {
      std::this_thread::sleep_for(std::chrono::microseconds(micros));
      return;
    }
    MutexLock lock(mu_);
    world_.settle(world_.nowMicros + micros);
  }

  // --- Control ---

  json control(const json& request) override {
    try {
      // The order matters: indexing a const JSON object by a key it lacks is undefined, so
      // contains has to come first.
      if (!request.is_object() || !request.contains("op") || !request["op"].is_string())
        return fault("a request is an object with an \"op\"");
      using Op = json (SimDesktop::*)(const json&);
      // Built once, on first use. Each op gets the whole request and checks its own fields, so a
      // new one needs an entry here and a member with this signature.
      static const std::map<std::string, Op, std::less<>> ops = {
          {"load", &SimDesktop::opLoad},
          {"set", &SimDesktop::opSet},
          {"state", &SimDesktop::opState},
          {"events", &SimDesktop::opEvents},
          {"deliveries", &SimDesktop::opDeliveries},
          {"clear-events", &SimDesktop::opClearEvents},
          {"truth", &SimDesktop::opTruth},
          {"tree", &SimDesktop::opTree},
          {"now", &SimDesktop::opNow},
          {"advance", &SimDesktop::opAdvance},
      };
      auto it = ops.find(request["op"].get<std::string>());
      if (it == ops.end()) return fault("unknown op \"" + request["op"].get<std::string>() + "\"");
      return (this->*(it->second))(request);
    } catch (const SceneError& e) {
      return {{"ok", false}, {"error", e.what()}, {"path", e.path}};
    } catch (const std::exception& e) {
      // The JSON library throws on a wrong type, such as "fresh" given as a string, and that
      // becomes an error reply here.
      return fault(e.what());
    }
  }

  double now() override {
    UniqueLock lock(mu_);
    catchUp();
    return static_cast<double>(world_.nowMicros) / 1e6;
  }

  std::uint64_t clockMicros() override {
    if (clock_ == ClockKind::real) return Platform::clockMicros();
    MutexLock lock(mu_);
    return static_cast<std::uint64_t>(world_.nowMicros);
  }

 private:
  static json fault(const std::string& what) { return {{"ok", false}, {"error", what}}; }

  // What fell due since the last call happens first.
  void catchUp() DUNLIN_REQUIRES(mu_) {
    // The virtual clock is settled to where it already stands, so catching up moves no time there;
    // in this class sleepMicros, opAdvance and wait do that.
    world_.settle(clock_ == ClockKind::real ? realMicros() : world_.nowMicros);
  }

  std::int64_t realMicros() const DUNLIN_REQUIRES(mu_) {
    // Counted from the last load, on a clock that does not jump when the system time is set.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

  // What slow accessibility makes of one call on `el` touching `names` ("" for
  // an action list or a press): its time, and which of its parts fail with
  // "cannot complete" (a time-out, or for reads the scene's chance).
  struct Slowed {
    double ms = 0;
    std::vector<bool> fails;
  };
  Slowed slow(const Element& el, std::span<const std::string_view> names, bool reading)
      DUNLIN_REQUIRES(mu_) {
    Slowed out{0, std::vector<bool>(names.size(), false)};
    const SlowAx& ax = world_.scene.ax;
    if (!ax.any()) return out;
    const Node* n = world_.tree().find(el.token());
    const std::string_view key = n ? std::string_view(n->key) : std::string_view();
    for (std::size_t i = 0; i < names.size(); ++i) {
      CallCost c = costOf(ax, key, names[i]);
      // Parts of 30, 80 and 50 ms cost 80 together, not 160.
      out.ms = std::max(out.ms, c.ms);  // one round trip: the slowest part sets its time
      // The short circuit keeps failsThisRead from running for a timed-out part, a press or a
      // write, so these do not touch chance_.
      out.fails[i] = c.timedOut || (reading && failsThisRead(ax, chance_));
    }
    // The loop did not run, yet an empty batch is still a round trip and takes the base latency.
    if (names.empty()) out.ms = ax.latencyMs;
    return out;
  }

  // Lets `ms` pass: the virtual clock moves on, the real one is slept
  // without holding the model. The call's last use of the model: on the real
  // clock the lock is let go here, which the analysis cannot follow through
  // the reference (the caller's lock then finds it released).
  void wait(UniqueLock& lock, double ms) DUNLIN_REQUIRES(mu_) DUNLIN_NO_THREAD_SAFETY_ANALYSIS {
    if (ms <= 0) return;
    if (clock_ == ClockKind::virtual_) {
      // toMicros takes seconds, hence the division: 250 ms becomes 0.25 and then 250,000
      // microseconds. The lock stays held, as settling changes the world.
      world_.settle(world_.nowMicros + toMicros(ms / 1000));
      return;
    }
    lock.unlock();
    pause(ms / 1000);
  }

  static void pause(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }

  void load(Scene scene) DUNLIN_REQUIRES(mu_) {
    world_.load(std::move(scene));
    // Set back before planTimeline runs, because entries are planned at their time since loading.
    // With an old time of 60 seconds left in place, an entry for second 5 would count as passed
    // and happen at once.
    world_.nowMicros = 0;
    world_.idleSetAt = 0;
    world_.forgetEvents();
    chance_ = world_.scene.ax.seed;
    // Moves together with nowMicros; otherwise the next catchUp on the real clock would jump ahead
    // by the whole time the earlier scene ran.
    start_ = std::chrono::steady_clock::now();
    planTimeline(world_);
    followHistory(world_);
    world_.changed();
  }

  // The drawing of a window as the scene stands: the one made at the same
  // revision when there is one, as laying out a long list costs more than
  // anything else in a capture of a window that has not changed.
  std::shared_ptr<const Drawing> drawingOf(std::uint32_t windowId, const Window& w)
      DUNLIN_REQUIRES(mu_) {
    // One drawing is kept, not one per window, so captures that alternate between two windows lay
    // each out again.
    if (drawn_ && drawn_->window == windowId && drawn_->revision == world_.revision())
      return drawn_->drawing;
    auto d = std::make_shared<const Drawing>(drawWindow(w));
    drawn_ = Drawn{windowId, world_.revision(), d};
    return d;
  }

  // The live element of a handle, counting the read against elements that
  // vanish after some; nullptr with the code otherwise.
  const Node* reach(const Element& el, std::int32_t& err) DUNLIN_REQUIRES(mu_) {
    if (!world_.scene.trust.accessibility) {
      err = kApiDisabled;
      return nullptr;
    }
    const Node* n = world_.tree().find(el.token());
    if (n && n->vanishAfterReads) {
      // The count is kept in the world under the element's key and not in the node, so it survives
      // the tree being made again.
      int& reads = world_.reads[n->key];
      if (reads >= *n->vanishAfterReads) {
        // The key is stored before changed() is called, because n may not be used once the tree
        // can be made again. The handle then reads as invalid.
        world_.vanished.insert(n->key);
        world_.changed();
        n = nullptr;
      } else {
        ++reads;
      }
    }
    if (!n) err = axerr::invalidElement;
    return n;
  }

  AxRead read(const Element& el, std::string_view name) DUNLIN_REQUIRES(mu_) {
    std::int32_t err = axerr::success;
    const Node* n = reach(el, err);
    if (!n) return {err, {}};
    const AxRead* r = n->find(name);
    return r ? *r : AxRead{axerr::attributeUnsupported, {}};
  }

  // --- control ops (each takes the lock itself) ---

  json opLoad(const json& req) {
    if (!req.contains("scene")) return fault("\"load\" needs a \"scene\"");
    // Parsed before the lock is taken and before anything is replaced: a faulty scene throws out
    // to control and the running one stays as it was.
    Scene scene = parseScene(req["scene"]);
    MutexLock lock(mu_);
    load(std::move(scene));
    return {{"ok", true}};
  }

  json opSet(const json& req) {
    if (!req.contains("path") || !req["path"].is_string() || !req.contains("value"))
      return fault("\"set\" needs a \"path\" (a JSON pointer) and a \"value\"");
    UniqueLock lock(mu_);
    catchUp();
    std::string error = world_.patch(req["path"].get<std::string>(), req["value"]);
    return error.empty() ? json{{"ok", true}} : fault(error);
  }

  json opState(const json&) {
    UniqueLock lock(mu_);
    catchUp();
    return {{"ok", true},
            {"state", sceneToJson(world_.scene)},
            {"views", views()},
            {"now", static_cast<double>(world_.nowMicros) / 1e6},
            {"pending", world_.agenda.size()},
            {"vanished", world_.vanished}};
  }

  // The message view of every reception window, by window id.
  json views() DUNLIN_REQUIRES(mu_) {
    // Starts as an object so that a scene without reception windows gives {} and not null.
    json out = json::object();
    for (const App& a : world_.scene.apps)
      for (const Window& w : a.windows)
        if (std::holds_alternative<ReceptionScene>(w.content))
          out[std::to_string(w.id)] = messageViews(w);
    return out;
  }

  json opEvents(const json&) {
    UniqueLock lock(mu_);
    catchUp();
    return {{"ok", true}, {"events", world_.events}, {"dropped", world_.droppedEvents}};
  }

  // Every message the server confirmed (the newest, should there be very
  // many), and how many per conversation (all of them).
  json opDeliveries(const json&) {
    UniqueLock lock(mu_);
    catchUp();
    json reply = {
        {"ok", true}, {"deliveries", world_.deliveries}, {"count", json(world_.deliveryCount)}};
    // Left out when it is zero, whereas opEvents gives its number each time.
    if (world_.droppedDeliveries > 0) reply["dropped"] = world_.droppedDeliveries;
    return reply;
  }

  json opClearEvents(const json&) {
    UniqueLock lock(mu_);
    catchUp();
    world_.forgetEvents();
    return {{"ok", true}};
  }

  json opNow(const json&) {
    UniqueLock lock(mu_);
    catchUp();
    return {{"ok", true}, {"now", static_cast<double>(world_.nowMicros) / 1e6}};
  }

  json opAdvance(const json& req) {
    if (clock_ != ClockKind::virtual_) return fault("only a virtual clock can be advanced");
    // Written so that NaN, which compares false with everything, is refused too.
    if (!req.contains("seconds") || !req["seconds"].is_number() ||
        !(req["seconds"].get<double>() >= 0 && req["seconds"].get<double>() <= 86400))
      return fault("\"advance\" needs \"seconds\" from 0 to 86400");
    MutexLock lock(mu_);
    // Counts from the model's own time, so advances add up: 1.5 and then 0.5 leave the clock two
    // seconds further on.
    world_.settle(world_.nowMicros + toMicros(req["seconds"].get<double>()));
    return {{"ok", true}, {"now", static_cast<double>(world_.nowMicros) / 1e6}};
  }

  // The window a request names, or the first reception window.
  std::optional<std::uint32_t> windowOf(const json& req) DUNLIN_REQUIRES(mu_) {
    if (req.contains("window")) {
      const json& v = req["window"];
      // The range is tested before the cast to 32 bits, where 4294967297 would otherwise turn into
      // window 1.
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 0xffffffff)
        return std::nullopt;
      const Window* w = windowOfId(world_.scene, static_cast<std::uint32_t>(v.get<std::int64_t>()));
      return w ? std::optional<std::uint32_t>(w->id) : std::nullopt;
    }
    // Hidden windows are passed over here, while a window named by its id is accepted even when it
    // is not shown.
    for (const App& a : world_.scene.apps)
      for (const Window& w : a.windows)
        if (w.shown && std::holds_alternative<ReceptionScene>(w.content)) return w.id;
    return std::nullopt;
  }

  json opTruth(const json& req) {
    Drawing drawing;
    double scale = 1;
    std::uint32_t id = 0;
    json messages, all;
    {
      UniqueLock lock(mu_);
      catchUp();
      auto found = windowOf(req);
      if (!found) return fault("no such window");
      id = *found;
      bool fresh = req.value("fresh", false);
      const Window* w = windowOfId(world_.scene, id);
      // Taken from the scene as it stands now, whereas the lines in the reply may be those of an
      // earlier picture.
      messages = messageTruth(*w);
      if (req.contains("all") && !req["all"].is_boolean()) return fault("\"all\" is true or false");
      if (req.value("all", false)) all = conversationTruth(*w);
      auto last = world_.truth.find(id);
      if (!fresh && last != world_.truth.end())
        return truthReply(id, last->second, messages, std::move(all));
      drawing = drawWindow(*w);
      scale = w->scale.value_or(world_.scene.capture.scale);
    }
    if (!drawable(drawing, scale)) return fault("the window is too small or too large to draw");
    Rendered r = render(drawing, scale);
    MutexLock lock(mu_);
    // Kept as a capture's lines are, so a later request without "fresh" can be answered from them.
    world_.truth[id] = r.truth;
    return truthReply(id, r.truth, std::move(messages), std::move(all));
  }

  static json truthReply(std::uint32_t id, const std::vector<TruthLine>& lines, json messages,
                         json all) {
    json out = json::array();
    for (const TruthLine& l : lines) out.push_back({{"text", l.text}, {"box", rectJson(l.box)}});
    json reply = {
        {"ok", true}, {"window", id}, {"lines", std::move(out)}, {"messages", std::move(messages)}};
    // Null unless the request asked for it, so the key appears only then.
    if (!all.is_null()) reply["all"] = std::move(all);
    return reply;
  }

  json opTree(const json& req) {
    UniqueLock lock(mu_);
    catchUp();
    std::optional<std::uint32_t> only;
    // Tested before windowOf is called, as that would choose a reception window when none is
    // named; here no name means the whole tree.
    if (req.contains("window")) {
      only = windowOf(req);
      if (!only) return fault("no such window");
    }
    json out = json::array();
    for (const auto& n : world_.tree().nodes) {
      if (only && n->window != *only) continue;
      json e = {{"token", n->token}, {"path", n->key}};
      for (const auto& [name, r] : n->attrs) {
        // These hold elements, not plain values. The parent is given below as a token, and the
        // children follow from the parents.
        if (name == "AXChildren" || name == "AXParent") continue;
        e["attributes"][name] = r.err ? json{{"error", r.err}} : encodeValue(r.value);
      }
      if (const AxRead* p = n->find("AXParent"); p && p->value.get<Element>())
        e["parent"] = p->value.get<Element>()->token();
      if (!n->actions.names.empty()) e["actions"] = n->actions.names;
      out.push_back(std::move(e));
    }
    return {{"ok", true}, {"elements", std::move(out)}};
  }

  Mutex mu_;
  World world_ DUNLIN_GUARDED_BY(mu_);
  WindowFrame frame_;
  struct Drawn {
    std::uint32_t window;
    std::uint64_t revision;
    std::shared_ptr<const Drawing> drawing;
  };
  std::optional<Drawn> drawn_ DUNLIN_GUARDED_BY(mu_);  // the last capture's
  // Set in the constructor and not changed afterwards, so it can be read without the lock.
  ClockKind clock_;
  std::uint64_t chance_ DUNLIN_GUARDED_BY(mu_) =
      1;  // the generator of slow accessibility's chances
  std::chrono::steady_clock::time_point start_ DUNLIN_GUARDED_BY(mu_);
};

}  // namespace

// A faulty scene throws from parseScene before a desktop exists, so the caller gets the exception
// and not a null pointer.
std::unique_ptr<Desktop> Desktop::fromScene(const nlohmann::json& scene, ClockKind clock) {
  return std::make_unique<SimDesktop>(parseScene(scene), clock);
}

}  // namespace dunlin::sim
