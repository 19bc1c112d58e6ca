#include "vision/band_cache.h"

#include <cstring>

namespace dunlin {
namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v, std::uint64_t k) {
  h ^= v * k;
  h = (h << 31) | (h >> 33);
  return h * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
}

std::size_t entryBytes(const std::vector<Observation>& obs) {
  std::size_t n = sizeof(BandKey) + 64;  // the entry, its list node and index slot
  for (const Observation& o : obs)
    n += sizeof(Observation) + (o.best ? o.best->text.capacity() : 0);
  return n;
}

}  // namespace

BandKey bandKey(const Bitmap& image, int top, int bottom, std::uint64_t reading) {
  BandKey k;
  k.width = image.width;
  k.height = bottom - top;
  k.reading = reading;
  std::uint64_t a = 0x243f6a8885a308d3ULL, b = 0x13198a2e03707344ULL;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* p = image.row(y);
    const std::size_t n = static_cast<std::size_t>(image.width) * 4;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + i, 8);
      a = mix(a, v, 0xff51afd7ed558ccdULL);
      b = mix(b, v ^ 0x5bd1e9955bd1e995ULL, 0xc4ceb9fe1a85ec53ULL);
    }
    for (; i < n; ++i) {
      a = mix(a, p[i], 0xff51afd7ed558ccdULL);
      b = mix(b, p[i], 0xc4ceb9fe1a85ec53ULL);
    }
  }
  k.a = a;
  k.b = b;
  return k;
}

std::optional<std::vector<Observation>> BandCache::find(const BandKey& key) {
  std::lock_guard lock(mu_);
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->observations;
}

void BandCache::put(const BandKey& key, std::vector<Observation> observations) {
  const std::size_t bytes = entryBytes(observations);
  std::lock_guard lock(mu_);
  if (bytes > maxBytes_ || maxEntries_ == 0) return;
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= it->second->bytes;
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.push_front({key, std::move(observations), bytes});
  index_[key] = order_.begin();
  bytes_ += bytes;
  evict();
}

void BandCache::evict() {
  while (!order_.empty() && (order_.size() > maxEntries_ || bytes_ > maxBytes_)) {
    bytes_ -= order_.back().bytes;
    index_.erase(order_.back().key);
    order_.pop_back();
  }
}

std::size_t BandCache::size() const {
  std::lock_guard lock(mu_);
  return order_.size();
}

std::size_t BandCache::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

}  // namespace dunlin
