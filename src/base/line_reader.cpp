#include "base/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace dunlin {

LineReader::Got LineReader::next(std::string& line) {
  line.clear();
  bool tooLong = false;
  Got dropped = Got::tooLong;
  // The terminator's CR may be the byte past the limit: a line of exactly
  // the limit ending in CR LF still fits.
  auto keep = [&](const char* p, std::size_t n) {
    if (tooLong) return;
    if (line.size() + n > max_ + 1) {
      tooLong = true;
      std::string().swap(line);
      return;
    }
    try {
      line.append(p, n);
    } catch (const std::bad_alloc&) {
      tooLong = true;
      dropped = Got::unheld;
      std::string().swap(line);
    }
  };
  for (;;) {
    if (pos_ < end_) {
      const char* start = buf_.data() + pos_;
      const void* nl = std::memchr(start, '\n', end_ - pos_);
      if (nl) {
        const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
        keep(start, len);
        pos_ += len + 1;
        if (tooLong) return dropped;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > max_) {
          std::string().swap(line);
          return Got::tooLong;
        }
        return Got::line;
      }
      keep(start, end_ - pos_);
      pos_ = end_;
    }
    const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A last line without its terminator.
      if (tooLong) return dropped;
      if (line.size() > max_) {
        std::string().swap(line);
        return Got::tooLong;
      }
      return line.empty() ? Got::end : Got::line;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
}

}  // namespace dunlin
