#include "backends/remote_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "backends/peer_user.h"
#include "backends/wire_codec.h"
#include "backends/wire_protocol.h"

namespace dunlin::remote {

using nlohmann::json;

namespace {

// Connects without ever blocking past the deadline: a simulator whose backlog
// is full makes a non-blocking connect fail with EAGAIN, so retry briefly.
int connectUnix(const std::string& path, Deadline deadline, std::string& why) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    why = "not a usable socket path: \"" + path + "\"";
    return -1;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      why = std::string("socket: ") + std::strerror(errno);
      return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // From here on the socket blocks, bounded by its time-outs (Link::armTimeouts).
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    int e = errno;
    ::close(fd);
    if ((e != EAGAIN && e != EINTR) || (deadline && Clock::now() >= *deadline)) {
      why = path + ": " + std::strerror(e);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::unique_ptr<Link> Link::open(const std::string& path, Deadline deadline, std::string& why,
                                 bool* refused) {
  if (refused) *refused = false;
  int fd = connectUnix(path, deadline, why);
  if (fd < 0) return nullptr;
  std::unique_ptr<Link> link(new Link(fd));
  // Spinning pays only where the simulator's thread has a core of its own.
  if (std::thread::hardware_concurrency() >= 4)
    link->reader_.setSpin(std::chrono::microseconds(40));
  if (!peerIsUserOrRoot(fd)) {
    why = path + ": served by another user";
    return nullptr;
  }
  json reply;
  IoStatus s = link->call(json{{"op", "hello"}, {"proto", wire::protocolVersion}}, reply, deadline);
  if (s == IoStatus::broken) {
    // A full simulator sends its refusal unasked and hangs up, maybe before
    // the greeting could even be written: the refusal may still be there.
    wire::FrameKind kind{};
    if (link->reader_.read(kind, link->in_, deadline, wire::maxMessageBytes) == IoStatus::ok &&
        kind == wire::FrameKind::message)
      if (std::optional<json> early = wire::unpack(link->in_); early && early->is_object()) {
        reply = std::move(*early);
        s = IoStatus::ok;
      }
  }
  if (s != IoStatus::ok) {
    why = path + ": " + wire::describe(s);
    return nullptr;
  }
  if (auto fault = wire::stringField(reply, "fault")) {
    why = path + ": the simulator refused the connection: " + *fault;
    if (refused) *refused = true;
    return nullptr;
  }
  if (wire::integerField(reply, "proto") != wire::protocolVersion) {
    why = path + ": not a simulator of this version";
    return nullptr;
  }
  return link;
}

Link::~Link() { ::close(fd_); }

// A blocking socket must never wait past the deadline; the time-outs are set
// again only when the time left has moved away from them, so the usual run of
// calls with the same time-out costs no extra system call.
void Link::armTimeouts(Deadline deadline) {
  using namespace std::chrono;
  milliseconds left = deadline ? ceil<milliseconds>(*deadline - Clock::now()) : hours(24);
  if (left < milliseconds(1)) left = milliseconds(1);
  if (left - armed_ > milliseconds(50) || armed_ - left > milliseconds(50)) {
    if (wire::setSocketTimeouts(fd_, left)) armed_ = left;
  }
}

IoStatus Link::call(const json& request, json& reply, Deadline deadline, bool* unsent) {
  armTimeouts(deadline);
  wire::packInto(request, out_);
  std::size_t written = 0;
  IoStatus s = wire::writeFrame(fd_, wire::FrameKind::message, out_, deadline, &written);
  if (unsent) *unsent = written == 0;
  if (s != IoStatus::ok) return s == IoStatus::closed ? IoStatus::broken : s;
  wire::FrameKind kind{};
  s = reader_.read(kind, in_, deadline, wire::maxMessageBytes);
  if (s == IoStatus::closed) return IoStatus::broken;  // gone before it answered
  if (s != IoStatus::ok) return s;
  if (kind != wire::FrameKind::message) return IoStatus::broken;
  std::optional<json> message = wire::unpack(in_);
  if (!message || !message->is_object()) return IoStatus::broken;
  reply = std::move(*message);
  return IoStatus::ok;
}

IoStatus Link::readBytes(std::vector<std::uint8_t>& out, Deadline deadline) {
  armTimeouts(deadline);
  wire::FrameKind kind{};
  IoStatus s = reader_.read(kind, out, deadline, wire::maxImageBytes);
  if (s == IoStatus::closed) return IoStatus::broken;
  if (s == IoStatus::ok && kind != wire::FrameKind::bytes) return IoStatus::broken;
  return s;
}

std::unique_ptr<Link> LinkPool::connect() {
  std::string why;
  return Link::open(path_, Clock::now() + timeouts_.connect, why);
}

std::unique_ptr<Link> LinkPool::acquire(bool* fresh) {
  if (fresh) *fresh = true;
  UniqueLock lock(mutex_);
  if (suspect_) {
    if (Clock::now() < quietUntil_) return nullptr;
    // One probe at a time: the others keep failing fast meanwhile.
    quietUntil_ = Clock::now() + timeouts_.connect + timeouts_.quiet;
    lock.unlock();
    std::unique_ptr<Link> probe = connect();
    lock.lock();
    if (!probe) {
      quietUntil_ = Clock::now() + timeouts_.quiet;
      return nullptr;
    }
    suspect_ = false;
    return probe;
  }
  if (!idle_.empty()) {
    std::unique_ptr<Link> link = std::move(idle_.back());
    idle_.pop_back();
    if (fresh) *fresh = false;
    return link;
  }
  lock.unlock();
  std::string why;
  Clock::time_point start = Clock::now();
  std::unique_ptr<Link> link = Link::open(path_, start + timeouts_.connect, why);
  if (!link && Clock::now() - start >= timeouts_.connect) failed(true);
  return link;
}

void LinkPool::release(std::unique_ptr<Link> link) {
  MutexLock lock(mutex_);
  if (idle_.size() < maxIdle) idle_.push_back(std::move(link));
}

void LinkPool::failed(bool suspect) {
  std::vector<std::unique_ptr<Link>> dropped;
  MutexLock lock(mutex_);
  dropped.swap(idle_);
  if (suspect) {
    suspect_ = true;
    quietUntil_ = Clock::now() + timeouts_.quiet;
  }
}

}  // namespace dunlin::remote
