/*
 * Turns PNG or JPEG bytes, or a file holding them, into a bitmap. readImageFile collects the whole
 * file in memory and passes it to decodeImage, which picks the decoder from the leading bytes.
 * Both set `why` to unreadable on entry, so it says something only when the result is nullopt.
 */
#include "vision/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "vision/image_limits.h"
#include "vision/jpeg_decode.h"
#include "vision/png_decode.h"
#include "vision/png_extent.h"

namespace dunlin {
namespace {

// The length is compared first, so input shorter than the magic, even empty, is never read past
// its end.
bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Closes the descriptor on every return path; a negative value from a failed open is left alone.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<Bitmap> decodeImage(std::span<const std::uint8_t> bytes, ImageRefusal* why) {
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::uint8_t jpeg[] = {0xff, 0xd8, 0xff};
  if (why) *why = ImageRefusal::unreadable;
  if (startsWith(bytes, png)) {
    // Checked before decoding, so a PNG turned down here never reaches decodePng.
    if (!pngHoldsOnlyItsImage(bytes)) {
      if (why) *why = ImageRefusal::dataBeyondImage;
      return std::nullopt;
    }
    return decodePng(bytes);
  }
  if (startsWith(bytes, jpeg)) return decodeJpeg(bytes);
  return std::nullopt;
}

std::optional<Bitmap> readImageFile(const std::string& path, ImageRefusal* why) {
  if (why) *why = ImageRefusal::unreadable;
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // Non-blocking, so that opening a pipe with no writer cannot hang; only a
  // regular file is read afterwards.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  // The size is tested before it is used to reserve memory; a file of exactly the limit passes.
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxImageFileBytes)
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(f.fd, buf, sizeof buf);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(maxImageFileBytes))
      return std::nullopt;  // grew while being read
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return decodeImage(bytes, why);
}

}  // namespace dunlin
