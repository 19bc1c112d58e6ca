#include "backends/wire_frame.h"

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace dunlin::wire {

const char* describe(IoStatus status) {
  switch (status) {
    case IoStatus::ok:
      return "ok";
    case IoStatus::closed:
      return "the peer closed the connection";
    case IoStatus::timedOut:
      return "no answer in time";
    case IoStatus::broken:
      return "the connection broke";
    case IoStatus::tooLarge:
      return "frame too large";
    case IoStatus::badKind:
      return "unknown frame kind";
  }
  return "?";
}

bool waitReady(int fd, bool forWrite, Deadline deadline) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return false;
      timeoutMs = left > 1000000 ? 1000000 : static_cast<int>(left);
    }
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return true;  // ready, or an error/hang-up that the next call reports
    if (r < 0 && errno != EINTR) return true;
  }
}

bool setSocketTimeouts(int fd, std::chrono::milliseconds timeout) {
  auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

IoStatus FrameReader::fill(Deadline deadline, bool inFrame) {
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == buf_.size()) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  Clock::time_point spinUntil{};
  if (spin_.count() > 0) spinUntil = Clock::now() + spin_;
  for (;;) {
    bool spinning = spin_.count() > 0 && Clock::now() < spinUntil;
    ssize_t n = ::recv(fd_, buf_.data() + end_, buf_.size() - end_, spinning ? MSG_DONTWAIT : 0);
    if (n < 0 && spinning && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Let a peer that shares this core run: it is the one we wait for.
      sched_yield();
      continue;
    }
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return IoStatus::ok;
    }
    if (n == 0) return inFrame ? IoStatus::broken : IoStatus::closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return (errno == ECONNRESET && !inFrame) ? IoStatus::closed : IoStatus::broken;
    }
    if (!waitReady(fd_, false, deadline)) return IoStatus::timedOut;
  }
}

IoStatus FrameReader::readInto(std::uint8_t* dst, std::size_t n, Deadline deadline) {
  std::size_t have = std::min(n, end_ - begin_);
  std::memcpy(dst, buf_.data() + begin_, have);
  begin_ += have;
  // Large payloads go straight to their destination, not through the buffer.
  while (have < n) {
    ssize_t got = ::recv(fd_, dst + have, n - have, 0);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) return IoStatus::broken;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::broken;
    if (!waitReady(fd_, false, deadline)) return IoStatus::timedOut;
  }
  return IoStatus::ok;
}

IoStatus FrameReader::read(FrameKind& kind, std::vector<std::uint8_t>& payload, Deadline deadline,
                           std::size_t limit) {
  while (end_ - begin_ < frameHeaderBytes) {
    if (IoStatus s = fill(deadline, begin_ != end_); s != IoStatus::ok) return s;
  }
  const std::uint8_t* h = buf_.data() + begin_;
  std::size_t length = std::size_t{h[0]} | std::size_t{h[1]} << 8 | std::size_t{h[2]} << 16 |
                       std::size_t{h[3]} << 24;
  std::uint8_t k = h[4];
  if (k != static_cast<std::uint8_t>(FrameKind::message) &&
      k != static_cast<std::uint8_t>(FrameKind::bytes)) {
    return IoStatus::badKind;
  }
  if (length > limit) return IoStatus::tooLarge;
  begin_ += frameHeaderBytes;
  kind = static_cast<FrameKind>(k);
  payload.resize(length);
  if (length <= end_ - begin_ || length < buf_.size() / 2) {
    while (end_ - begin_ < length) {
      if (IoStatus s = fill(deadline, true); s != IoStatus::ok) return s;
    }
    if (length > 0) std::memcpy(payload.data(), buf_.data() + begin_, length);
    begin_ += length;
    return IoStatus::ok;
  }
  return readInto(payload.data(), length, deadline);
}

IoStatus writeFrame(int fd, FrameKind kind, std::span<const std::uint8_t> payload,
                    Deadline deadline, std::size_t* written) {
  std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  std::uint8_t header[frameHeaderBytes] = {
      static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
      static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
      static_cast<std::uint8_t>(kind)};
  std::size_t total = sizeof header + payload.size(), sent = 0;
  if (written) *written = 0;
  while (sent < total) {
    iovec iov[2];
    int count = 0;
    if (sent < sizeof header) {
      iov[count++] = {header + sent, sizeof header - sent};
      iov[count++] = {const_cast<std::uint8_t*>(payload.data()), payload.size()};
    } else {
      std::size_t off = sent - sizeof header;
      iov[count++] = {const_cast<std::uint8_t*>(payload.data()) + off, payload.size() - off};
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      if (written) *written = sent;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::broken;
    if (!waitReady(fd, true, deadline)) return IoStatus::timedOut;
  }
  return IoStatus::ok;
}

}  // namespace dunlin::wire
