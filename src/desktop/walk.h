// The bounded, depth-first, pre-order walk of an element tree that never
// enters menu bars.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/element.h"
#include "seam/platform.h"

namespace dunlin {

// An element's place in pre-order. The late children of an element asked
// again (see walk) are numbered by their own walk below that element's
// place, outermost first, so that sorting by places puts them back where
// the tree holds them, whatever was asked again inside that walk too.
struct WalkOrder {
  std::size_t at = 0;
  std::vector<std::size_t> late;
  friend auto operator<=>(const WalkOrder&, const WalkOrder&) = default;
  friend bool operator==(const WalkOrder&, const WalkOrder&) = default;
};

// What the walk hands its visitor: the element, its role (read by the walk
// with the text rules) and the attributes the caller asked the walk to read
// with it, in the order asked. Reading them in the same round trip as the
// role gives exactly what separate reads would.
//
// `parent` is the token of the element whose children listed it (the root's
// for the root's children); `failed` is the code of the first of its reads
// (role, children, then those asked) that the platform could not answer
// ("cannot complete", an element gone stale), 0 when all were answered.
struct Visit {
  const Element& el;
  const std::string& role;
  std::span<const AxRead> attrs;
  std::uint64_t parent = 0;
  std::int32_t failed = 0;
  // The element's place in pre-order: visits come in this order, except
  // that an element asked again comes after the rest of the walk, and its
  // late children, if any, after it.
  WalkOrder order;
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
//
// An element whose read the workbench gave up on ("cannot complete") is
// read again (readAgainTimes) once the rest is walked, and visited then;
// what still fails reaches the visitor as `failed`.
//
// No run begins once the platform's clock (clockMicros) has passed `until`
// (0: no bound): the walk then ends early and returns walkOutOfTime.
// Otherwise it returns the code of a failed read (failedRead) of the
// children of the root, or of an element asked again, whose descendants are
// then not visited; or 0.
inline constexpr std::int32_t walkOutOfTime = 1;
std::int32_t walk(Platform& p, const Element& root, std::int64_t depth, std::int64_t max,
                  std::span<const std::string_view> prefetch, const Visitor& visit,
                  std::span<const SubtreePause> pauses = {}, std::uint64_t until = 0);

inline std::int32_t walk(Platform& p, const Element& root, std::int64_t depth, std::int64_t max,
                         const Visitor& visit) {
  return walk(p, root, depth, max, {}, visit);
}

}  // namespace dunlin
