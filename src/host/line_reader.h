// Lines of standard input, read through one buffer.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace dunlin {

class LineReader {
 public:
  // Lines longer than `maxBytes` (a CR before the LF counted) are not kept: next() gives them
  // empty, with tooLong() true, and reading goes on after their terminator.
  explicit LineReader(std::size_t maxBytes = std::numeric_limits<std::size_t>::max())
      : maxBytes_(maxBytes) {}

  // The next line without its LF or CR LF terminator; false at the end of
  // input. A last line without a terminator counts.
  bool next(std::string& line);
  // Whether the line next() gave last was longer than the limit.
  bool tooLong() const { return tooLong_; }

 private:
  bool fill();
  std::size_t maxBytes_;
  bool tooLong_ = false;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t pos_ = 0, end_ = 0;
};

}  // namespace dunlin
