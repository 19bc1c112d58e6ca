// Framing of the simulator socket: every frame is a 4-byte little-endian
// payload length, one kind byte, then the payload. A message frame carries one
// MessagePack value; a bytes frame carries raw data (the pixels of a capture)
// and always follows the message that announces it.
#pragma once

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
  closed,    // the peer closed the connection between frames
  timedOut,  // the deadline passed; the connection is out of step and must be dropped
  broken,    // a socket error, or the peer vanished inside a frame
  tooLarge,  // the header announced more than the reader accepts
  badKind,   // the header's kind byte is neither kind
};

const char* describe(IoStatus status);

using Clock = std::chrono::steady_clock;
// nullopt: wait as long as it takes.
using Deadline = std::optional<Clock::time_point>;

// Reads frames from one stream socket, buffering what arrives ahead of the
// frame being read. Not thread-safe; one reader per socket.
//
// The socket may be non-blocking, or blocking with a receive time-out of at
// most the time left (setSocketTimeouts): a blocking receive is one system
// call where polling first costs two more on every frame.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd), buf_(bufferBytes) {}

  // One whole frame. `limit` bounds the payload of either kind.
  IoStatus read(FrameKind& kind, std::vector<std::uint8_t>& payload, Deadline deadline,
                std::size_t limit);

  // Before blocking for a frame that is not there yet, look for it this long
  // without sleeping: an answer due in microseconds then costs no wake-up.
  void setSpin(std::chrono::microseconds spin) { spin_ = spin; }

 private:
  static constexpr std::size_t bufferBytes = 64 * 1024;
  IoStatus fill(Deadline deadline, bool inFrame);
  IoStatus readInto(std::uint8_t* dst, std::size_t n, Deadline deadline);

  int fd_;
  std::chrono::microseconds spin_{0};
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
