#include "vision/band_cache.h"

#include <algorithm>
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

constexpr std::uint64_t k1 = 0xff51afd7ed558ccdULL, k2 = 0xc4ceb9fe1a85ec53ULL,
                        k3 = 0x9e3779b97f4a7c15ULL, k4 = 0xd6e8feb86659fd93ULL;

std::uint64_t rotl(std::uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }

// One lane of a row: a multiply a word, so that four lanes side by side keep
// the multiplier busy instead of waiting on one chain.
std::uint64_t lane(std::uint64_t h, std::uint64_t v, std::uint64_t k) {
  return rotl((h ^ v) * k, 29);
}

std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= k1;
  h ^= h >> 29;
  h *= k2;
  return h ^ (h >> 32);
}

}  // namespace

RowDigests::RowDigests(const Bitmap& image)
    : width_(image.width), a_(static_cast<std::size_t>(std::max(0, image.height))), b_(a_.size()) {
  const std::size_t n = static_cast<std::size_t>(std::max(0, image.width)) * 4;
  for (std::size_t y = 0; y < a_.size(); ++y) {
    const std::uint8_t* p = image.row(static_cast<int>(y));
    std::uint64_t l[4] = {0x243f6a8885a308d3ULL ^ n, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
                          0x082efa98ec4e6c89ULL};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
      std::uint64_t v[4];
      std::memcpy(v, p + i, 32);
      l[0] = lane(l[0], v[0], k1);
      l[1] = lane(l[1], v[1], k2);
      l[2] = lane(l[2], v[2], k3);
      l[3] = lane(l[3], v[3], k4);
    }
    for (; i < n; ++i) l[i & 3] = lane(l[i & 3], p[i] + 0x100ULL, k1);
    // Two digests from the four lanes, each lane weighed otherwise in each.
    a_[y] = finish(l[0] ^ rotl(l[1], 17) ^ rotl(l[2], 34) ^ rotl(l[3], 51));
    b_[y] = finish((l[0] * k3) + (l[1] * k1) + (l[2] * k4) + (l[3] * k2));
  }
}

BandKey RowDigests::key(int top, int bottom, std::uint64_t reading) const {
  BandKey k;
  k.width = width_;
  k.height = bottom - top;
  k.reading = reading;
  std::uint64_t a = 0x243f6a8885a308d3ULL, b = 0x13198a2e03707344ULL;
  for (int y = std::max(0, top); y < bottom && y < static_cast<int>(a_.size()); ++y) {
    a = mix(a, a_[y], k1);
    b = mix(b, b_[y], k2);
  }
  k.a = a;
  k.b = b;
  return k;
}

std::optional<std::vector<Observation>> BandCache::find(const BandKey& key) {
  MutexLock lock(mu_);
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->observations;
}

void BandCache::put(const BandKey& key, std::vector<Observation> observations) {
  const std::size_t bytes = entryBytes(observations);
  MutexLock lock(mu_);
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
  MutexLock lock(mu_);
  return order_.size();
}

std::size_t BandCache::bytes() const {
  MutexLock lock(mu_);
  return bytes_;
}

}  // namespace dunlin
