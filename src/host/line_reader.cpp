#include "host/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dunlin {

bool LineReader::fill() {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

bool LineReader::next(std::string& line) {
  line.clear();
  tooLong_ = false;
  bool any = false;  // bytes of this line seen, kept or not
  for (;;) {
    if (pos_ == end_ && !fill()) return any;
    const char* start = buf_.data() + pos_;
    const void* nl = std::memchr(start, '\n', end_ - pos_);
    std::size_t len =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : end_ - pos_;
    any = true;
    // line.size() never exceeds the limit, so this cannot wrap around.
    if (!tooLong_ && len > maxBytes_ - line.size()) {
      tooLong_ = true;  // read on to the terminator, keeping nothing
      line.clear();
      line.shrink_to_fit();
    }
    if (!tooLong_) line.append(start, len);
    pos_ += len + (nl ? 1 : 0);
    if (nl) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
}

}  // namespace dunlin
