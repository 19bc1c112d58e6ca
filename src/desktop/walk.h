// The bounded, depth-first, pre-order walk of an element tree that never
// enters menu bars.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "seam/platform.h"

namespace dunlin {

// What the walk hands its visitor: the element, its role (read by the walk
// with the text rules) and the attributes the caller asked the walk to read
// with it, in the order asked. Reading them in the same round trip as the
// role gives exactly what separate reads would.
struct Visit {
  const Element& el;
  const std::string& role;
  std::span<const AxRead> attrs;
};

using Visitor = std::function<void(const Visit&)>;

// Visits the descendants of `root` (never the root itself): an element k
// levels below the root is visited when k <= max + 1, and each element at
// most once (the first time the walk meets it). Each visited element
// costs one batched read of its role, its children (when they will be
// walked) and `prefetch`.
//
// The walk reads ahead in runs (Platform::copySubtree: one round trip each
// through a socket), so a visit may come after the reads of the elements
// that follow it. A visitor that asks the platform anything itself must say
// where, with `pauses`: the walk then reads nothing further until the visit
// of an element they name returns, and the calls come in the order of an
// element-by-element walk. Other visits must not call the platform.
void walk(Platform& p, const Element& root, std::int64_t depth, std::int64_t max,
          std::span<const std::string_view> prefetch, const Visitor& visit,
          std::span<const SubtreePause> pauses = {});

inline void walk(Platform& p, const Element& root, std::int64_t depth, std::int64_t max,
                 const Visitor& visit) {
  walk(p, root, depth, max, {}, visit);
}

}  // namespace dunlin
