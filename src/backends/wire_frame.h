// Framing of the simulator socket: every frame is a 4-byte little-endian
// payload length, one kind byte, then the payload. A message frame carries one
// MessagePack value; a bytes frame carries raw data (the pixels of a capture)
// and always follows the message that announces it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dunlin::wire {

enum class FrameKind : std::uint8_t { message = 'M', bytes = 'B' };

// Largest payload a peer accepts. A longer frame cannot be skipped safely, so
// the connection that announced it is closed.
inline constexpr std::size_t maxMessageBytes = std::size_t{64} << 20;
inline constexpr std::size_t maxImageBytes = std::size_t{256} << 20;

inline constexpr std::size_t frameHeaderBytes = 5;

enum class IoStatus {
  ok,
  closed,      // the peer closed the connection between frames
  timedOut,    // the deadline passed; the connection is out of step and must be dropped
  broken,      // a socket error, or the peer vanished inside a frame
  tooLarge,    // the header announced more than the reader accepts
  badKind,     // the header's kind byte is neither kind
  overBudget,  // the frame's bytes would pass the budget its reader shares with others
};

const char* describe(IoStatus status);

using Clock = std::chrono::steady_clock;
// nullopt: wait as long as it takes.
using Deadline = std::optional<Clock::time_point>;

// Bytes that the frames being read by several readers may hold at once (a
// server's connections): every reader takes what its frame grows by and gives
// it back once the frame has been used. Thread-safe.
class ByteBudget {
 public:
  explicit ByteBudget(std::size_t bound) : bound_(bound) {}
  // false, taking nothing, when `n` more would pass the bound.
  bool take(std::size_t n);
  void give(std::size_t n);
  std::size_t held() const { return held_.load(); }

 private:
  const std::size_t bound_;
  std::atomic<std::size_t> held_{0};
};

// Reads frames from one stream socket, buffering what arrives ahead of the
// frame being read. Not thread-safe; one reader per socket.
//
// The socket may be non-blocking, or blocking with a receive time-out of at
// most the time left (setSocketTimeouts): a blocking receive is one system
// call where polling first costs two more on every frame.
//
// A payload grows as its bytes arrive, not to what its header announces: a
// header alone costs nothing but the header. A payload whose vector already
// has the room (reserved by a caller that knows the size) is read in place.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd), buf_(bufferBytes) {}
  ~FrameReader() { settle(); }
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // One whole frame. `limit` bounds the payload of either kind.
  IoStatus read(FrameKind& kind, std::vector<std::uint8_t>& payload, Deadline deadline,
                std::size_t limit);

  // Payloads from here on are charged to `budget` (which must outlive the
  // reader) until the next read begins; a frame that would pass it ends in
  // overBudget. A payload vector larger than `keptBytes` is let go before
  // the next frame, so an idle reader holds little.
  void setBudget(ByteBudget* budget) { budget_ = budget; }
  // The frame read last into `payload` has been used: its bytes go back to
  // the budget now rather than at the next read, which may be long after.
  void done(std::vector<std::uint8_t>& payload);
  static constexpr std::size_t keptBytes = std::size_t{1} << 20;

  // Before blocking for a frame that is not there yet, look for it this long
  // without sleeping: an answer due in microseconds then costs no wake-up.
  void setSpin(std::chrono::microseconds spin) { spin_ = spin; }

 private:
  static constexpr std::size_t bufferBytes = 64 * 1024;
  IoStatus fill(Deadline deadline, bool inFrame);
  IoStatus receive(std::uint8_t* dst, std::size_t n, std::size_t& got, Deadline deadline);
  void settle();

  int fd_;
  std::chrono::microseconds spin_{0};
  ByteBudget* budget_ = nullptr;
  std::size_t charged_ = 0;  // of budget_, for the frame read last
  std::vector<std::uint8_t> buf_;
  std::size_t begin_ = 0, end_ = 0;
};

// Writes one frame whole (header and payload in one go where the socket takes it).
// `written`, when given, gets how many bytes left (header included).
IoStatus writeFrame(int fd, FrameKind kind, std::span<const std::uint8_t> payload,
                    Deadline deadline, std::size_t* written = nullptr);

// Waits until the socket can be read (or written); false when the deadline passed.
bool waitReady(int fd, bool forWrite, Deadline deadline);

// Sets the blocking socket's receive and send time-outs to `timeout` (at
// least a millisecond); false when the socket refuses.
bool setSocketTimeouts(int fd, std::chrono::milliseconds timeout);

}  // namespace dunlin::wire
