/*
 * Moves length-prefixed frames over a socket under a deadline. FrameReader::read takes the header
 * through its buffer by way of fill, then gathers the payload from that buffer or, for long ones,
 * straight from the socket with receive. writeFrame sends header and payload together and resumes
 * after partial sends. Socket calls are tried first and waitReady runs when they report EAGAIN, so
 * on a blocking socket setSocketTimeouts must bound them for the deadline to be noticed. A
 * ByteBudget, when present, limits the payload room held, and the reader returns its charge at the
 * next read or done.
 */
#include "backends/wire_frame.h"

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cassert>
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
    case IoStatus::overBudget:
      return "too many request bytes in flight at once";
  }
  return "?";
}

// Takes the whole amount or nothing. Testing n first keeps bound_ - n from wrapping: with a bound
// of 100 and 70 held, 30 fits and 31 does not. A failed exchange reloads `held`, so the test runs
// again on the current figure.
bool ByteBudget::take(std::size_t n) {
  std::size_t held = held_.load();
  do {
    if (n > bound_ || held > bound_ - n) return false;
  } while (!held_.compare_exchange_weak(held, held + n));
  return true;
}

void ByteBudget::give(std::size_t n) {
  [[maybe_unused]] std::size_t before = held_.fetch_sub(n);
  assert(before >= n && "a frame gave back more than it took");
}

// Without a deadline it waits as long as it takes. A deadline already past gives false without
// looking at the socket.
bool waitReady(int fd, bool forWrite, Deadline deadline) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline) {
      // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as expired. Longer
      // waits are cut to 1000 s and the loop works out the rest anew.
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
  // A zero timeval would mean no time-out at all, hence at least 1 ms. 1500 ms becomes 1 s and
  // 500000 us.
  auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// Adds at least one byte to the buffer unless it fails. `inFrame` decides what an end of stream
// means: between frames the peer closed, inside one the frame is cut short.
IoStatus FrameReader::fill(Deadline deadline, bool inFrame) {
  if (begin_ == end_) begin_ = end_ = 0;
  // Unread bytes move to the front to free the tail. read() calls this with less than a header
  // unread, or nothing, so few bytes move.
  if (end_ == buf_.size()) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  Clock::time_point spinUntil{};
  if (spin_.count() > 0) spinUntil = Clock::now() + spin_;
  for (;;) {
    // While spinning, recv returns at once and the core is yielded between tries; afterwards the
    // same call may block.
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

// Straight from the socket into `dst`, at least one byte unless it fails.
IoStatus FrameReader::receive(std::uint8_t* dst, std::size_t n, std::size_t& got,
                              Deadline deadline) {
  for (;;) {
    ssize_t r = ::recv(fd_, dst, n, 0);
    if (r > 0) {
      got = static_cast<std::size_t>(r);
      return IoStatus::ok;
    }
    // This runs only in the middle of a payload, so an end of stream is a broken frame, not an
    // orderly close.
    if (r == 0) return IoStatus::broken;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::broken;
    if (!waitReady(fd_, false, deadline)) return IoStatus::timedOut;
  }
}

// Zeroing the charge makes a second call harmless; read() and done() may both come after the same
// frame.
void FrameReader::settle() {
  if (budget_ && charged_ > 0) budget_->give(charged_);
  charged_ = 0;
}

void FrameReader::done(std::vector<std::uint8_t>& payload) {
  settle();
  // clear() would keep the capacity, so a large buffer is swapped away; otherwise its memory would
  // stay after the charge was returned.
  if (budget_ && payload.capacity() > keptBytes) std::vector<std::uint8_t>().swap(payload);
}

IoStatus FrameReader::read(FrameKind& kind, std::vector<std::uint8_t>& payload, Deadline deadline,
                           std::size_t limit) {
  done(payload);
  while (end_ - begin_ < frameHeaderBytes) {
    if (IoStatus s = fill(deadline, begin_ != end_); s != IoStatus::ok) return s;
  }
  const std::uint8_t* h = buf_.data() + begin_;
  // Little-endian: 2c 01 00 00 is 0x2c + 1 * 256 = 300. Kind and limit are checked before room is
  // made for the payload.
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
  // Room a reused payload holds already is written over, not cleared and
  // filled again (a capture's pixels are tens of megabytes); a payload
  // charged against a budget starts empty, as its charge does.
  if (budget_)
    payload.clear();
  else if (payload.size() > length)
    payload.resize(length);
  std::size_t have = 0;
  while (have < length) {
    if (begin_ == end_) {
      if (length - have < buf_.size() / 2) {
        // A short rest comes through the buffer, with whatever follows it.
        if (IoStatus s = fill(deadline, true); s != IoStatus::ok) return s;
        continue;
      }
      // Room is made only for bytes that are there.
      if (have == payload.size() && !waitReady(fd_, false, deadline)) return IoStatus::timedOut;
    }
    if (have == payload.size()) {
      // Room for what has arrived and as much again, at least a buffer's worth.
      std::size_t next = payload.capacity() >= length
                             ? length
                             : std::min(length, std::max(have * 2, have + bufferBytes));
      if (budget_) {
        // Charges just the growth: going from 64 to 128 bytes takes 64 more. The resize comes
        // after, so room is not made before it is paid for.
        if (!budget_->take(next - charged_)) {
          settle();  // the frame is given up: what it took goes back at once
          return IoStatus::overBudget;
        }
        charged_ = next;
      }
      payload.resize(next);
    }
    std::size_t want = payload.size() - have;
    if (begin_ != end_) {
      // Stops at this payload's end; bytes of the next frame stay in the buffer for the next read.
      std::size_t n = std::min(want, end_ - begin_);
      std::memcpy(payload.data() + have, buf_.data() + begin_, n);
      begin_ += n;
      have += n;
    } else {
      // Large payloads go straight to their destination.
      std::size_t got = 0;
      if (IoStatus s = receive(payload.data() + have, want, got, deadline); s != IoStatus::ok)
        return s;
      have += got;
    }
  }
  return IoStatus::ok;
}

IoStatus writeFrame(int fd, FrameKind kind, std::span<const std::uint8_t> payload,
                    Deadline deadline, std::size_t* written) {
  std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  std::uint8_t header[frameHeaderBytes] = {
      static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
      static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
      static_cast<std::uint8_t>(kind)};
  std::size_t total = sizeof header + payload.size(), sent = 0;
  // Counts header bytes too, so 0 after a failure means that nothing of the frame was sent.
  if (written) *written = 0;
  while (sent < total) {
    iovec iov[2];
    int count = 0;
    if (sent < sizeof header) {
      iov[count++] = {header + sent, sizeof header - sent};
      iov[count++] = {const_cast<std::uint8_t*>(payload.data()), payload.size()};
    } else {
      // With a 5-byte header and 25 bytes sent, the payload resumes at offset 20.
      std::size_t off = sent - sizeof header;
      iov[count++] = {const_cast<std::uint8_t*>(payload.data()) + off, payload.size() - off};
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      if (written) *written = sent;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::broken;
    // A time-out can leave part of the frame sent; another frame on this connection would then be
    // read as the rest of it.
    if (!waitReady(fd, true, deadline)) return IoStatus::timedOut;
  }
  return IoStatus::ok;
}

}  // namespace dunlin::wire
