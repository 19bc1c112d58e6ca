#include "sim/server_dispatch.h"

#include <unistd.h>

#include <limits>
#include <string_view>

#include "backends/wire_frame.h"
#include "backends/wire_protocol.h"
#include "backends/wire_subtree.h"
#include "sim/desktop.h"

namespace dunlin::sim {
namespace {

using nlohmann::json;
using namespace dunlin::wire;

struct Fault {
  std::string text;
};

json fault(std::string text) { return json{{"fault", std::move(text)}}; }

// Typed fields of a request; a missing or mistyped one ends the request.
std::uint64_t needToken(const json& req, const char* key) {
  if (auto t = unsignedField(req, key)) return *t;
  throw Fault{std::string("needs an element token in \"") + key + "\""};
}
std::string needString(const json& req, const char* key) {
  if (auto s = stringField(req, key)) return std::move(*s);
  throw Fault{std::string("needs a string in \"") + key + "\""};
}
std::int64_t needInteger(const json& req, const char* key, std::int64_t lo, std::int64_t hi) {
  auto i = integerField(req, key);
  if (!i || *i < lo || *i > hi) {
    throw Fault{std::string("needs an integer from ") + std::to_string(lo) + " to " +
                std::to_string(hi) + " in \"" + key + "\""};
  }
  return *i;
}
bool needBool(const json& req, const char* key) {
  if (auto b = boolField(req, key)) return *b;
  throw Fault{std::string("needs a boolean in \"") + key + "\""};
}
const json& needField(const json& req, const char* key) {
  if (const json* f = field(req, key)) return *f;
  throw Fault{std::string("needs \"") + key + "\""};
}
ShareableWindow needWindow(const json& req) {
  if (auto w = decodeWindow(needField(req, "window"))) return *w;
  throw Fault{"needs a window in \"window\""};
}

constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

json optionalValue(const std::optional<json>& v) {
  json reply = json::object();
  if (v) reply["v"] = *v;
  return reply;
}

Reply captureReply(Served& s, const json& req) {
  ShareableWindow window = needWindow(req);
  auto width = needInteger(req, "width", int32Min, int32Max);
  auto height = needInteger(req, "height", int32Min, int32Max);
  if (width > 0 && height > 0 &&
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 > maxImageBytes) {
    return {json{{"error", "a capture of " + std::to_string(width) + "x" + std::to_string(height) +
                               " pixels exceeds the socket's limit"},
                 {"width", 0},
                 {"height", 0}},
            std::nullopt};
  }
  // The simulated desktop's own picture is sent from where it keeps it:
  // copying tens of megabytes only to send them would double the work.
  Capture c;
  std::shared_ptr<const Bitmap> kept;
  if (auto* desktop = dynamic_cast<CaptureSharing*>(&s.platform)) {
    CaptureSharing::SharedCapture shared =
        desktop->captureShared(window, static_cast<int>(width), static_cast<int>(height));
    c.error = std::move(shared.error);
    kept = std::move(shared.image);
  } else {
    c = s.platform.captureWindow(window, static_cast<int>(width), static_cast<int>(height));
  }
  json reply = json::object();
  if (c.error) reply["error"] = *c.error;
  const Bitmap& img = kept ? *kept : c.image;
  bool wellFormed =
      img.width >= 0 && img.height >= 0 &&
      static_cast<std::uint64_t>(img.width) * static_cast<std::uint64_t>(img.height) * 4 ==
          img.rgba.size() &&
      img.rgba.size() <= maxImageBytes;
  if (!wellFormed) {
    reply["error"] = "the desktop gave a malformed image";
    reply["width"] = 0;
    reply["height"] = 0;
    return {std::move(reply), std::nullopt};
  }
  reply["width"] = img.width;
  reply["height"] = img.height;
  if (img.rgba.empty()) return {std::move(reply), std::nullopt};
  if (kept) return {std::move(reply), std::move(kept)};
  return {std::move(reply), std::move(c.image)};
}

// The methods of the command side.
json commandReply(Served& s, std::string_view op, const json& req) DUNLIN_REQUIRES(s.commandLock) {
  Platform& p = s.platform;
  ElementCodec& els = s.elements;
  if (op == "copyAttribute") {
    Element el = els.fromWire(needToken(req, "el"));
    return json{{"r", encodeRead(p.copyAttribute(el, needString(req, "name")), els)}};
  }
  if (op == "copyAttributes") {
    Element el = els.fromWire(needToken(req, "el"));
    const json& names = needField(req, "names");
    if (!names.is_array()) throw Fault{"needs a list of strings in \"names\""};
    std::vector<std::string_view> views;
    views.reserve(names.size());
    for (const json& n : names) {
      if (!n.is_string()) throw Fault{"needs a list of strings in \"names\""};
      views.push_back(n.get_ref<const std::string&>());
    }
    std::vector<AxRead> reads = p.copyAttributes(el, views);
    if (reads.size() != views.size()) throw Fault{"the desktop gave the wrong number of reads"};
    json out = json::array();
    for (const AxRead& r : reads) out.push_back(encodeRead(r, els));
    return json{{"r", std::move(out)}};
  }
  if (op == "copySubtree") {
    std::string why;
    std::optional<SubtreeRequest> run = decodeSubtreeRequest(req, els, why);
    if (!run) throw Fault{why};
    if (run->resume) {
      std::optional<SubtreeCursor> kept = s.reads.take(run->read, run->taken);
      if (!kept) return json{{"unknownRead", true}};
      run->cursor = std::move(*kept);
    }
    // Element by element from the desktop: each element of the run costs and
    // fails as its own read would, up to the client's pauses.
    std::vector<SubtreeNode> nodes = copySubtreeByElement(p, run->cursor, run->query);
    const bool keep = run->read != 0 && !run->cursor.done();
    if (keep)
      s.reads.keep(run->read, run->taken + nodes.size(), std::move(run->cursor));
    else if (run->read != 0)
      s.reads.drop(run->read);
    return encodeSubtreeReply(nodes, els, keep, run->query.actions.has_value());
  }
  if (op == "copyActionNames") {
    AxActions a = p.copyActionNames(els.fromWire(needToken(req, "el")));
    return json{{"err", a.err}, {"names", a.names}};
  }
  if (op == "performAction") {
    Element el = els.fromWire(needToken(req, "el"));
    return json{{"err", p.performAction(el, needString(req, "action"))}};
  }
  if (op == "setAttribute") {
    Element el = els.fromWire(needToken(req, "el"));
    auto value = decodeValue(needField(req, "value"), els);
    if (!value) throw Fault{"needs an accessibility value in \"value\""};
    return json{{"err", p.setAttribute(el, needString(req, "name"), *value)}};
  }
  if (op == "applicationElement") {
    auto pid = needInteger(req, "pid", int32Min, int32Max);
    return json{{"v", els.toWire(p.applicationElement(static_cast<std::int32_t>(pid)))}};
  }
  if (op == "axTrusted") return json{{"v", p.axTrusted()}};
  if (op == "axTrustedWithPrompt") return json{{"v", p.axTrustedWithPrompt()}};
  if (op == "runningApplications") {
    json apps = json::array();
    for (const RunningApp& a : p.runningApplications(needString(req, "bundleId"))) {
      apps.push_back(encodeApp(a));
    }
    return json{{"apps", std::move(apps)}};
  }
  if (op == "bundleInfo") return optionalValue(p.bundleInfo(needString(req, "url")));
  if (op == "frontmostBundleId") {
    auto id = p.frontmostBundleId();
    return optionalValue(id ? std::optional<json>(*id) : std::nullopt);
  }
  if (op == "sessionDictionary") return optionalValue(p.sessionDictionary());
  if (op == "secondsSinceLastInput") return json{{"v", p.secondsSinceLastInput()}};
  if (op == "onScreenWindowList") return optionalValue(p.onScreenWindowList());
  if (op == "postKeyEvent") {
    auto pid = needInteger(req, "pid", int32Min, int32Max);
    auto code = needInteger(req, "code", 0, 0xffff);
    bool down = needBool(req, "down");
    std::optional<std::uint64_t> flags;
    if (field(req, "flags")) {
      flags = unsignedField(req, "flags");
      if (!flags) throw Fault{"needs an unsigned integer in \"flags\""};
    }
    p.postKeyEvent(static_cast<std::int32_t>(pid), static_cast<std::uint16_t>(code), down, flags);
    return json::object();
  }
  if (op == "screenCapturePreflight") return json{{"v", p.screenCapturePreflight()}};
  if (op == "screenCaptureRequest") return json{{"v", p.screenCaptureRequest()}};
  if (op == "control") {
    if (!s.control) throw Fault{"this desktop has no control channel"};
    return json{{"v", s.control(needField(req, "request"))}};
  }
  throw Fault{"unknown op \"" + std::string(op) + "\""};
}

Reply answer(Served& s, const json& req) {
  auto opField = stringField(req, "op");
  if (!opField) throw Fault{"a request is a map with a string \"op\""};
  std::string_view op = *opField;
  if (op == "hello") {
    return {json{{"proto", protocolVersion}, {"pid", static_cast<std::int64_t>(::getpid())}},
            std::nullopt};
  }
  // The capture thread's methods and sleeping never wait for the command side.
  if (op == "shareableContent") {
    ShareableContent c = s.platform.shareableContent();
    json windows = json::array();
    for (const ShareableWindow& w : c.windows) windows.push_back(encodeWindow(w));
    json reply{{"windows", std::move(windows)}};
    if (c.error) reply["error"] = *c.error;
    return {std::move(reply), std::nullopt};
  }
  if (op == "pixelScale")
    return {json{{"v", s.platform.pixelScale(needWindow(req))}}, std::nullopt};
  if (op == "captureWindow") return captureReply(s, req);
  if (op == "sleepMicros") {
    auto micros = needInteger(req, "micros", 0, std::numeric_limits<std::uint32_t>::max());
    s.platform.sleepMicros(static_cast<std::uint32_t>(micros));
    return {json::object(), std::nullopt};
  }
  MutexLock lock(s.commandLock);
  return {commandReply(s, op, req), std::nullopt};
}

}  // namespace

Reply dispatch(Served& served, const json& request) {
  try {
    return answer(served, request);
  } catch (const Fault& f) {
    auto op = stringField(request, "op");
    return {fault(op ? *op + ": " + f.text : f.text), std::nullopt};
  } catch (const std::exception& e) {
    return {fault(std::string("the desktop failed: ") + e.what()), std::nullopt};
  } catch (...) {
    return {fault("the desktop failed"), std::nullopt};
  }
}

}  // namespace dunlin::sim
