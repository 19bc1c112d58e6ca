#include "sim/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "backends/peer_user.h"
#include "backends/wire_codec.h"
#include "backends/wire_frame.h"

namespace dunlin::sim {
namespace {

using nlohmann::json;
using namespace dunlin::wire;

// A last word before hanging up: the peer may not read it, so it waits no
// longer than `limit`.
void sendMessage(int fd, const json& message, std::vector<std::uint8_t>& scratch,
                 std::chrono::milliseconds limit) {
  packInto(message, scratch);
  writeFrame(fd, FrameKind::message, scratch, Clock::now() + limit);
}

// A reply larger than a peer accepts would end its connection as "frame too
// large", which tells the peer nothing of why; it gets a refusal in words
// instead, for the control channel in the form its replies take.
void packReply(const json& request, const json& message, std::vector<std::uint8_t>& out) {
  packInto(message, out);
  if (out.size() <= maxMessageBytes) return;
  const std::string why = "the reply of " + std::to_string(out.size()) +
                          " bytes is larger than the socket's limit of " +
                          std::to_string(maxMessageBytes) + " bytes";
  const std::optional<std::string> op = stringField(request, "op");
  packInto(op && *op == "control" ? json{{"v", {{"ok", false}, {"error", why}}}}
                                  : json{{"fault", (op ? *op + ": " : std::string()) + why}},
           out);
}

}  // namespace

Server::Server(int listenFd, Platform& platform, ControlFn control,
               std::chrono::milliseconds idleLimit, std::size_t bytesInFlight)
    : served_(platform, std::move(control), freshRunKey()),
      listenFd_(listenFd),
      idleLimit_(idleLimit),
      budget_(bytesInFlight) {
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
    MutexLock lock(mutex_);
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
    MutexLock lock(mutex_);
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
  MutexLock lock(mutex_);
  std::size_t n = 0;
  for (auto& c : connections_) n += c->done ? 0 : 1;
  return n;
}

void Server::reapFinished() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    MutexLock lock(mutex_);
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
      MutexLock lock(mutex_);
      if (stopped_) return;
    }
    if (r < 0 && errno != EINTR) return;
    if (r <= 0 || !(fds[0].revents & POLLIN)) continue;
    // Connections block: their threads have nothing else to wait for.
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory: the connection stays queued and poll
      // would report it again at once. Reaping may free some; else wait a
      // little for others to close instead of spinning on it.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        reapFinished();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    reapFinished();
    if (!peerIsUserOrRoot(fd)) {
      ::close(fd);
      continue;
    }
    MutexLock lock(mutex_);
    if (stopped_) {
      ::close(fd);
      return;
    }
    if (connections_.size() >= maxConnections) {
      setSocketTimeouts(fd, std::chrono::seconds(1));
      sendMessage(fd, json{{"fault", "too many connections"}}, scratch, std::chrono::seconds(1));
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
  reader.setBudget(&budget_);
  // A walk's next request follows its reply within microseconds: waiting for
  // it awake saves a wake-up per round trip, where the cores allow.
  if (std::thread::hardware_concurrency() >= 4) reader.setSpin(std::chrono::microseconds(50));
  FrameKind kind{};
  std::vector<std::uint8_t> payload, scratch;
  // Blocking receives wait at most the idle limit; so do sends to a client
  // that reads no more, and a whole reply must be taken within it.
  setSocketTimeouts(c.fd, idleLimit_);
  for (;;) {
    IoStatus s = reader.read(kind, payload, Clock::now() + idleLimit_, maxMessageBytes);
    if (s == IoStatus::closed || s == IoStatus::broken || s == IoStatus::timedOut) return;
    if (s == IoStatus::tooLarge || s == IoStatus::badKind || s == IoStatus::overBudget) {
      // The stream cannot be followed past this header: answer, then hang up.
      sendMessage(c.fd, json{{"fault", describe(s)}}, scratch, idleLimit_);
      return;
    }
    if (kind != FrameKind::message) {
      reader.done(payload);
      sendMessage(c.fd, json{{"fault", "a request is a message frame"}}, scratch, idleLimit_);
      continue;
    }
    std::optional<json> request = unpack(payload);
    reader.done(payload);
    if (!request || !request->is_object()) {
      sendMessage(c.fd, json{{"fault", "a request is one MessagePack map"}}, scratch, idleLimit_);
      continue;
    }
    Reply reply = dispatch(served_, *request);
    packReply(*request, reply.message, scratch);
    const Deadline deadline = Clock::now() + idleLimit_;
    if (writeFrame(c.fd, FrameKind::message, scratch, deadline) != IoStatus::ok) return;
    if (const Bitmap* pixels = reply.pixels();
        pixels && writeFrame(c.fd, FrameKind::bytes, pixels->rgba, deadline) != IoStatus::ok) {
      return;
    }
    if (scratch.capacity() > FrameReader::keptBytes) std::vector<std::uint8_t>().swap(scratch);
  }
}

}  // namespace dunlin::sim
