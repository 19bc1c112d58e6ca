// Values keyed by element tokens, held in one block of slots (open
// addressing): a read of a window meets each of its thousands of elements
// once, and a node per token would cost an allocation each. Not thread-safe.
// A pointer to a value stays good until the next insertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace dunlin {

template <class V>
class TokenMap {
 public:
  std::size_t size() const { return size_ + (zero_ ? 1 : 0); }

  V* find(std::uint64_t key) {
    if (key == 0) return zero_ ? &*zero_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == 0) return nullptr;
    }
  }
  const V* find(std::uint64_t key) const { return const_cast<TokenMap*>(this)->find(key); }
  bool contains(std::uint64_t key) const { return find(key) != nullptr; }

  // The value of `key`, `value` put there first when there was none; true
  // when it was put.
  std::pair<V*, bool> emplace(std::uint64_t key, V value) {
    if (key == 0) {
      if (zero_) return {&*zero_, false};
      zero_ = std::move(value);
      return {&*zero_, true};
    }
    if (2 * (size_ + 1) > slots_.size()) grow();
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      if (slots_[i].key == key) return {&slots_[i].value, false};
      if (slots_[i].key == 0) {
        slots_[i] = {key, std::move(value)};
        ++size_;
        return {&slots_[i].value, true};
      }
    }
  }
  V& operator[](std::uint64_t key) { return *emplace(key, V{}).first; }

  // Calls f(key, value) for every member, in no particular order.
  template <class F>
  void forEach(F f) const {
    if (zero_) f(std::uint64_t{0}, *zero_);
    for (const Slot& s : slots_)
      if (s.key != 0) f(s.key, s.value);
  }

 private:
  struct Slot {
    std::uint64_t key = 0;  // 0: empty (the token 0 is kept aside)
    V value{};
  };
  std::size_t mask() const { return slots_.size() - 1; }
  // Fibonacci hashing: the top bits of the product spread sequential tokens.
  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t n = old.empty() ? 64 : 2 * old.size();
    slots_.assign(n, Slot{});
    shift_ = 64;
    for (std::size_t s = n; s > 1; s >>= 1) --shift_;
    size_ = 0;
    for (Slot& s : old)
      if (s.key != 0) emplace(s.key, std::move(s.value));
  }

  std::vector<Slot> slots_;  // a power of two of them, at most half full
  std::size_t size_ = 0;     // of slots_ in use
  int shift_ = 64;
  std::optional<V> zero_;
};

// Tokens alone.
class TokenSet {
 public:
  // true when `key` was not a member yet.
  bool insert(std::uint64_t key) { return map_.emplace(key, Unit{}).second; }
  bool contains(std::uint64_t key) const { return map_.contains(key); }
  std::size_t size() const { return map_.size(); }
  template <class F>
  void forEach(F f) const {
    map_.forEach([&](std::uint64_t key, const Unit&) { f(key); });
  }

 private:
  struct Unit {};
  TokenMap<Unit> map_;
};

}  // namespace dunlin
