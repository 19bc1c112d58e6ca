#include "sim/server_elements.h"

#include <random>

namespace dunlin::sim {

ElementTable::ElementTable(std::uint64_t runKey) : key_(runKey) {}

std::uint64_t ElementTable::toWire(const Element& el) {
  if (!el) return 0;
  std::lock_guard lock(mutex_);
  if (auto it = wireOf_.find(el.token()); it != wireOf_.end()) return it->second;
  if (elementOf_.size() >= maxEntries) {
    wireOf_.clear();
    elementOf_.clear();
  }
  std::uint64_t wire = 0;
  while (wire == 0) wire = key_ + next_++;  // 0 stands for no element
  wireOf_.emplace(el.token(), wire);
  elementOf_.emplace(wire, el);
  return wire;
}

Element ElementTable::fromWire(std::uint64_t token) {
  if (token == 0) return Element{};
  std::lock_guard lock(mutex_);
  auto it = elementOf_.find(token);
  return it == elementOf_.end() ? Element{} : it->second;
}

std::uint64_t freshRunKey() {
  std::random_device rd;
  return (std::uint64_t{rd()} << 32) ^ rd();
}

}  // namespace dunlin::sim
