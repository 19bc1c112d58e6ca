// Lines of a descriptor (standard input in serve mode), without their LF or
// CR LF terminators, each at most a fixed size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dunlin {

// Longest request line that is read: far beyond any real request (a "send"
// of a long reply is a few kilobytes). A longer line is answered as a bad
// request; its bytes are passed over as they arrive, never kept.
inline constexpr std::size_t maxServeLineBytes = std::size_t{64} << 20;

class LineReader {
 public:
  enum class Got { line, tooLong, unheld, end };

  explicit LineReader(int fd, std::size_t maxLine = maxServeLineBytes) : fd_(fd), max_(maxLine) {}

  // The next line into `line` (Got::line); Got::tooLong for a line beyond
  // the limit, read to its end and dropped (`line` empty); Got::end at the
  // end of input; Got::unheld for a line that memory ran out holding, read to
  // its end and dropped likewise. A last line without its terminator counts
  // as a line.
  Got next(std::string& line);

 private:
  int fd_;
  std::size_t max_;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t pos_ = 0, end_ = 0;
};

}  // namespace dunlin
