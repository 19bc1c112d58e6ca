#include "desktop/walk.h"

#include <limits>
#include <vector>

#include "desktop/element.h"
#include "seam/token_map.h"

namespace dunlin {

namespace {

// A read that took this long met the platform's time-out.
constexpr std::uint64_t slowReadMicros = 1'000'000;

// One level further down; a depth at the top of the range stays there.
std::int64_t below(std::int64_t depth) {
  return depth == std::numeric_limits<std::int64_t>::max() ? depth : depth + 1;
}

std::int32_t firstFailure(const std::vector<AxRead>& reads) {
  for (const AxRead& r : reads)
    if (failedRead(r.err)) return r.err;
  return 0;
}

}  // namespace

std::int32_t walk(Platform& p, const Element& root, std::int64_t depth, std::int64_t max,
                  std::span<const std::string_view> prefetch, const Visitor& visit,
                  std::span<const SubtreePause> pauses, std::uint64_t until,
                  const SubtreeActions* actions) {
  if (depth > max) return 0;
  const AxRead listed = readAnswered(p, root, "AXChildren");
  if (failedRead(listed.err)) return listed.err;
  std::vector<Element> children = elementsOf(listed);
  if (children.empty()) return 0;
  SubtreeQuery query;
  query.names.assign(prefetch.begin(), prefetch.end());
  query.max = max;
  query.notEntered = {"AXMenuBar"};
  query.pauses.assign(pauses.begin(), pauses.end());
  if (actions) query.actions = *actions;
  // Where each element hangs: its parent and its depth.
  struct Place {
    std::uint64_t parent;
    std::int64_t depth;
  };
  TokenMap<Place> places;
  for (const Element& c : children) places.emplace(c.token(), Place{root.token(), below(depth)});
  // Elements met so far, the root included: an element that a faulty tree
  // lists again (as its own descendant, or twice) is visited once only, so a
  // cycle cannot multiply the walk.
  SubtreeCursor cursor(root, depth, std::move(children));
  // Elements whose read the workbench gave up on, asked again once the walk
  // is through: so a walk read in runs and one read element by element make
  // the same calls in the same order, retries included.
  struct Deferred {
    SubtreeNode node;
    Place place;
    std::size_t order;
  };
  std::vector<Deferred> deferred;
  std::size_t order = 0;
  auto visitNode = [&](const SubtreeNode& node, const Place& place, std::size_t at) {
    const std::string role = textOf(node.role());
    visit(Visit{node.el,
                role,
                node.attrs(),
                place.parent,
                firstFailure(node.reads),
                {at, {}},
                node.actions ? &*node.actions : nullptr});
  };
  for (;;) {
    if (until && p.clockMicros() > until) return walkOutOfTime;
    const std::uint64_t runStart = p.clockMicros();
    std::vector<SubtreeNode> run = p.copySubtree(cursor, query);
    if (run.empty()) break;
    // A run that took this long met the platform's time-out: asking its
    // failures again would take as long again.
    const bool slowRun = p.clockMicros() - runStart > slowReadMicros;
    for (SubtreeNode& node : run) {
      if (notEntered(query, node)) continue;
      const Place* at = places.find(node.el.token());
      const Place place = at ? *at : Place{0, below(depth)};
      if (node.withChildren)
        for (const Element& c : elementsOf(node.reads[1]))
          places.emplace(c.token(), Place{node.el.token(), below(place.depth)});
      if (readLater(node) && !slowRun)
        deferred.push_back({std::move(node), place, order++});
      else
        visitNode(node, place, order++);
    }
  }
  std::int32_t unread = 0;  // a subtree whose children could not be read
  for (Deferred& d : deferred) {
    SubtreeNode& node = d.node;
    bool lateChildren = false;
    const std::vector<std::string_view> names = namesFor(query, node.withChildren);
    for (int again = 0; again < readAgainTimes; ++again) {
      const std::uint64_t t0 = p.clockMicros();
      if (until && t0 > until) break;
      std::vector<AxRead> reads = p.copyAttributes(node.el, names);
      const bool slow = p.clockMicros() - t0 > slowReadMicros;
      if (reads.size() != node.reads.size()) break;
      // Each read that failed takes the new answer where it came.
      const bool hadChildren = !node.withChildren || node.reads[1].err == axerr::success;
      for (std::size_t i = 0; i < reads.size(); ++i)
        if (node.reads[i].err == axerr::cannotComplete && reads[i].err != axerr::cannotComplete)
          node.reads[i] = std::move(reads[i]);
      lateChildren = !hadChildren && node.reads[1].err == axerr::success;
      if (slow || firstFailure(node.reads) != axerr::cannotComplete) break;
    }
    if (notEntered(query, node)) continue;
    visitNode(node, d.place, d.order);
    // Children that only the second asking gave.
    if (lateChildren)
      // They stand in walk order where the element stands.
      if (std::int32_t cut = walk(
              p, node.el, d.place.depth, max, prefetch,
              [&](const Visit& late) {
                WalkOrder order{d.order, {late.order.at}};
                order.late.insert(order.late.end(), late.order.late.begin(), late.order.late.end());
                visit(Visit{late.el, late.role, late.attrs, late.parent, late.failed,
                            std::move(order), late.actions});
              },
              pauses, until, actions)) {
        if (cut == walkOutOfTime) return cut;
        unread = cut;
      }
  }
  return unread;
}

}  // namespace dunlin
