// What bands read as, remembered by their pixels: a band that comes back
// unchanged (the same message, perhaps scrolled elsewhere) is not read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"
#include "seam/bitmap.h"
#include "vision/recognizer.h"

namespace dunlin {

// A band's identity: a 128-bit digest of its pixels, its size, and how it
// was read (the same pixels read another way may read otherwise).
struct BandKey {
  std::uint64_t a = 0, b = 0;
  int width = 0, height = 0;
  std::uint64_t reading = 0;
  bool operator==(const BandKey&) const = default;
};

// A 128-bit digest of every row of an image, taken in one pass, from which
// the key of any run of its rows is made without reading a pixel again (a
// region's own key and those of all its bands cost one pass over it).
class RowDigests {
 public:
  explicit RowDigests(const Bitmap& image);
  // The key of rows [top, bottom), read as `reading` says.
  BandKey key(int top, int bottom, std::uint64_t reading) const;

 private:
  int width_;
  std::vector<std::uint64_t> a_, b_;
};

// Least recently used first out, bounded by entries and by bytes (texts and
// bookkeeping). Observations are kept as read, normalised to the band.
// Thread-safe.
class BandCache {
 public:
  BandCache(std::size_t maxEntries, std::size_t maxBytes)
      : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  std::optional<std::vector<Observation>> find(const BandKey& key);
  void put(const BandKey& key, std::vector<Observation> observations);

  std::size_t size() const;
  std::size_t bytes() const;

 private:
  struct Hash {
    std::size_t operator()(const BandKey& k) const { return k.a ^ (k.b * 31) ^ k.reading; }
  };
  struct Entry {
    BandKey key;
    std::vector<Observation> observations;
    std::size_t bytes;
  };
  void evict() DUNLIN_REQUIRES(mu_);

  std::size_t maxEntries_, maxBytes_;
  mutable Mutex mu_;
  std::list<Entry> order_ DUNLIN_GUARDED_BY(mu_);  // most recent first
  std::unordered_map<BandKey, std::list<Entry>::iterator, Hash> index_ DUNLIN_GUARDED_BY(mu_);
  std::size_t bytes_ DUNLIN_GUARDED_BY(mu_) = 0;
};

}  // namespace dunlin
