#include "sim/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "backends/wire_codec.h"
#include "backends/wire_frame.h"

namespace dunlin::sim {
namespace {

using nlohmann::json;
using namespace dunlin::wire;

bool sameUserOrRoot(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid() || cred.uid == 0;
}

void sendMessage(int fd, const json& message, std::vector<std::uint8_t>& scratch) {
  packInto(message, scratch);
  writeFrame(fd, FrameKind::message, scratch, std::nullopt);
}

}  // namespace

Server::Server(int listenFd, Platform& platform, ControlFn control,
               std::chrono::milliseconds idleLimit)
    : served_(platform, std::move(control), freshRunTag()),
      listenFd_(listenFd),
      idleLimit_(idleLimit) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
  }
  ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

Server::~Server() { stop(); }

void Server::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
  }
  if (wakeWrite_ >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &b, 1);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  // No new connection can appear now; wait for the ones that are running.
  std::list<std::unique_ptr<Connection>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(connections_);
  }
  for (auto& c : all) {
    if (c->thread.joinable()) c->thread.join();
    ::close(c->fd);
  }
  ::close(listenFd_);
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

std::size_t Server::connections() {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (auto& c : connections_) n += c->done ? 0 : 1;
  return n;
}

void Server::reapFinished() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) {
    c->thread.join();
    ::close(c->fd);
  }
}

void Server::acceptLoop() {
  std::vector<std::uint8_t> scratch;
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    int r = ::poll(fds, wakeRead_ >= 0 ? 2 : 1, wakeRead_ >= 0 ? -1 : 200);
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
    }
    if (r < 0 && errno != EINTR) return;
    if (r <= 0 || !(fds[0].revents & POLLIN)) continue;
    // Connections block: their threads have nothing else to wait for.
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    reapFinished();
    if (!sameUserOrRoot(fd)) {
      ::close(fd);
      continue;
    }
    std::lock_guard lock(mutex_);
    if (stopped_) {
      ::close(fd);
      return;
    }
    if (connections_.size() >= maxConnections) {
      sendMessage(fd, json{{"fault", "too many connections"}}, scratch);
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection& ref = *c;
    try {
      c->thread = std::thread([this, &ref] {
        serve(ref);
        // The peer sees the end now; the descriptor is closed when reaped.
        ::shutdown(ref.fd, SHUT_RDWR);
        ref.done = true;
      });
    } catch (const std::system_error&) {
      ::close(fd);
      continue;
    }
    connections_.push_back(std::move(c));
  }
}

void Server::serve(Connection& c) {
  FrameReader reader(c.fd);
  // A walk's next request follows its reply within microseconds: waiting for
  // it awake saves a wake-up per round trip, where the cores allow.
  if (std::thread::hardware_concurrency() >= 4) reader.setSpin(std::chrono::microseconds(50));
  FrameKind kind{};
  std::vector<std::uint8_t> payload, scratch;
  // Blocking receives wait at most the idle limit; so do sends to a client
  // that reads no more.
  setSocketTimeouts(c.fd, idleLimit_);
  for (;;) {
    IoStatus s = reader.read(kind, payload, Clock::now() + idleLimit_, maxMessageBytes);
    if (s == IoStatus::closed || s == IoStatus::broken || s == IoStatus::timedOut) return;
    if (s == IoStatus::tooLarge || s == IoStatus::badKind) {
      // The stream cannot be followed past this header: answer, then hang up.
      sendMessage(c.fd, json{{"fault", describe(s)}}, scratch);
      return;
    }
    if (kind != FrameKind::message) {
      sendMessage(c.fd, json{{"fault", "a request is a message frame"}}, scratch);
      continue;
    }
    std::optional<json> request = unpack(payload);
    if (!request || !request->is_object()) {
      sendMessage(c.fd, json{{"fault", "a request is one MessagePack map"}}, scratch);
      continue;
    }
    Reply reply = dispatch(served_, *request);
    packInto(reply.message, scratch);
    if (writeFrame(c.fd, FrameKind::message, scratch, std::nullopt) != IoStatus::ok) return;
    if (reply.image &&
        writeFrame(c.fd, FrameKind::bytes, reply.image->rgba, std::nullopt) != IoStatus::ok) {
      return;
    }
  }
}

}  // namespace dunlin::sim
