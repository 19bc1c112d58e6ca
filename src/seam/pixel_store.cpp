#include "seam/pixel_store.h"

#include <mutex>

namespace dunlin {
namespace {

constexpr std::size_t smallest = std::size_t{1} << 20;

std::mutex& storeLock() {
  static std::mutex m;
  return m;
}

std::vector<std::uint8_t>& kept() {
  static std::vector<std::uint8_t> v;
  return v;
}

}  // namespace

std::vector<std::uint8_t> reusedPixels(std::size_t bytes) {
  std::vector<std::uint8_t> out;
  if (bytes >= smallest) {
    std::lock_guard lock(storeLock());
    if (kept().capacity() >= bytes) out.swap(kept());
  }
  out.resize(bytes);
  return out;
}

void keepPixels(std::vector<std::uint8_t>&& pixels) {
  std::vector<std::uint8_t> spare = std::move(pixels);
  if (spare.capacity() < smallest) return;
  std::lock_guard lock(storeLock());
  if (spare.capacity() > kept().capacity()) spare.swap(kept());
  // `spare` (the smaller) is freed after the lock.
}

}  // namespace dunlin
