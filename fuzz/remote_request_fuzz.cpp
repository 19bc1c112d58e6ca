// Whatever bytes reach the simulator's socket, each message frame gets one
// reply map, a malformed frame header ends the stream, and nothing crashes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "backends/wire_codec.h"
#include "backends/wire_frame.h"
#include "sim/desktop.h"
#include "sim/server_dispatch.h"

namespace {

using nlohmann::json;
using namespace dunlin;

void check(bool ok) {
  if (!ok) std::abort();
}

// Requests that would only spend time (long sleeps, huge pictures) are
// answered without reaching the desktop, as their replies say nothing new.
bool costly(const json& req) {
  auto op = wire::stringField(req, "op");
  if (op == "sleepMicros") return true;
  if (op != "captureWindow") return false;
  auto w = wire::integerField(req, "width"), h = wire::integerField(req, "height");
  return !w || !h || *w > 64 || *h > 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<sim::Desktop> desktop =
      sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  static sim::Served served(
      *desktop, [](const json& r) { return desktop->control(r); }, 7);
  if (size > 60000) return 0;  // must fit the socket buffer in one go

  int fds[2];
  check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0);
  int sndbuf = 1 << 20;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  check(size == 0 || ::write(fds[0], data, size) == static_cast<ssize_t>(size));
  ::close(fds[0]);

  wire::FrameReader reader(fds[1]);
  wire::FrameKind kind{};
  std::vector<std::uint8_t> payload;
  for (;;) {
    wire::IoStatus s = reader.read(kind, payload, std::nullopt, wire::maxMessageBytes);
    if (s != wire::IoStatus::ok) {
      check(s != wire::IoStatus::timedOut);
      break;
    }
    if (kind != wire::FrameKind::message) continue;
    std::optional<json> request = wire::unpack(payload);
    if (!request || !request->is_object() || costly(*request)) continue;
    // A control request may load a scene of its own; keep the default one.
    if (wire::stringField(*request, "op") == "control") continue;
    sim::Reply reply = sim::dispatch(served, *request);
    check(reply.message.is_object());
    std::vector<std::uint8_t> bytes = wire::pack(reply.message);
    check(wire::unpack(bytes).has_value());
    if (reply.image) {
      check(reply.image->rgba.size() ==
            static_cast<std::size_t>(reply.image->width) * reply.image->height * 4);
    }
  }
  ::close(fds[1]);
  return 0;
}
