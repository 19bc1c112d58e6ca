#include "sim/server_elements.h"

#include <random>

namespace dunlin::sim {

namespace {
constexpr int tagShift = 48;
constexpr std::uint64_t counterMask = (std::uint64_t{1} << tagShift) - 1;
}  // namespace

ElementTable::ElementTable(std::uint16_t runTag)
    : tag_(static_cast<std::uint64_t>(runTag ? runTag : 1) << tagShift) {}

std::uint64_t ElementTable::toWire(const Element& el) {
  if (!el) return 0;
  std::lock_guard lock(mutex_);
  if (auto it = wireOf_.find(el.token()); it != wireOf_.end()) return it->second;
  if (elementOf_.size() >= maxEntries) {
    wireOf_.clear();
    elementOf_.clear();
  }
  std::uint64_t wire = tag_ | (next_++ & counterMask);
  wireOf_.emplace(el.token(), wire);
  elementOf_.emplace(wire, el);
  return wire;
}

Element ElementTable::fromWire(std::uint64_t token) {
  if ((token & ~counterMask) != tag_) return Element{};
  std::lock_guard lock(mutex_);
  auto it = elementOf_.find(token);
  return it == elementOf_.end() ? Element{} : it->second;
}

std::size_t ElementTable::size() {
  std::lock_guard lock(mutex_);
  return elementOf_.size();
}

std::uint16_t freshRunTag() {
  std::random_device rd;
  std::uint16_t tag = 0;
  while (tag == 0) tag = static_cast<std::uint16_t>(rd());
  return tag;
}

}  // namespace dunlin::sim
