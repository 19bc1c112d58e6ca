#include "seam/subtree.h"

#include <algorithm>
#include <cmath>

#include "seam/platform.h"

namespace dunlin {
namespace {

bool isString(const AxRead& read, std::string_view s) {
  const auto* v = read.err == axerr::success ? read.value.get<std::string>() : nullptr;
  return v && *v == s;
}

std::size_t valueBytes(const AxValue& value) {
  if (const auto* s = value.get<std::string>()) return 8 + s->size();
  if (const auto* o = value.get<AxOther>()) return 8 + o->kind.size();
  if (const auto* list = value.get<AxList>()) {
    std::size_t n = 8;
    for (const AxValue& v : *list) n += valueBytes(v);
    return n;
  }
  return 16;
}

std::string_view stringOf(const AxRead& read) {
  const auto* v = read.err == axerr::success ? read.value.get<std::string>() : nullptr;
  return v ? std::string_view(*v) : std::string_view();
}

const AxRead* named(std::span<const AxRead> attrs, std::span<const std::string> names,
                    std::string_view name) {
  for (std::size_t i = 0; i < names.size() && i < attrs.size(); ++i)
    if (names[i] == name) return &attrs[i];
  return nullptr;
}

bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

}  // namespace

bool SubtreeActions::matches(std::string_view roleRead, std::span<const AxRead> attrs,
                             std::span<const std::string> names) const {
  if (roleRead != role) return false;
  // A text: a string that is not empty, or a number (which reads as its digits).
  const AxRead* t = named(attrs, names, titled);
  if (!t || t->err != axerr::success || !(t->value.get<AxNumber>() || !stringOf(*t).empty()))
    return false;
  const AxRead* at = named(attrs, names, position);
  const AxRead* extent = named(attrs, names, size);
  double w = 0, h = 0;
  if (at && extent && at->ok() && extent->ok())
    if (const auto* s = extent->value.get<AxSize>()) {
      w = std::abs(s->width);
      h = std::abs(s->height);
    }
  return within(w, minWidth, maxWidth) && within(h, minHeight, maxHeight);
}

SubtreeCursor::SubtreeCursor(const Element& root, std::int64_t depth,
                             std::vector<Element> children) {
  met_.insert(root.token());
  push(depth, std::move(children));
}

void SubtreeCursor::push(std::int64_t depth, std::vector<Element> children) {
  if (!children.empty()) frames_.push_back({depth, std::move(children), 0});
}

void SubtreeCursor::metAlready(std::vector<std::uint64_t> keys,
                               std::function<std::uint64_t(const Element&)> keyOf) {
  std::sort(keys.begin(), keys.end());
  metKeys_ = std::move(keys);
  keyOf_ = std::move(keyOf);
}

std::optional<SubtreeCursor::Next> SubtreeCursor::next(const SubtreeQuery& query) {
  while (!frames_.empty()) {
    Frame& top = frames_.back();
    if (top.next == top.children.size()) {
      frames_.pop_back();
      continue;
    }
    const Element& el = top.children[top.next++];
    if (!metKeys_.empty() && std::binary_search(metKeys_.begin(), metKeys_.end(), keyOf_(el)))
      continue;
    if (!met_.insert(el.token())) continue;
    ++taken_;
    return Next{el, top.depth < query.max};
  }
  return std::nullopt;
}

void SubtreeCursor::took(const SubtreeQuery& query, const SubtreeNode& node) {
  if (!node.withChildren || frames_.empty() || notEntered(query, node)) return;
  const AxRead& children = node.reads[1];
  const auto* list = children.err == axerr::success ? children.value.get<AxList>() : nullptr;
  if (!list) return;
  std::vector<Element> out;
  out.reserve(list->size());
  for (const AxValue& v : *list) {
    const auto* el = v.get<Element>();
    if (!el) return;  // not a list of elements at all: nothing to follow
    out.push_back(*el);
  }
  push(frames_.back().depth + 1, std::move(out));
}

bool notEntered(const SubtreeQuery& query, const SubtreeNode& node) {
  return std::any_of(query.notEntered.begin(), query.notEntered.end(),
                     [&](const std::string& r) { return isString(node.role(), r); });
}

bool readLater(const SubtreeNode& node) {
  // "Cannot complete" and a stale element fail a read; other codes answer it.
  for (const AxRead& r : node.reads)
    if (r.err == axerr::cannotComplete || r.err == axerr::invalidElement)
      return r.err == axerr::cannotComplete;
  return false;
}

void readActions(Platform& p, const SubtreeQuery& query, SubtreeNode& node) {
  if (!query.actions || node.actions || notEntered(query, node) || readLater(node) ||
      !query.actions->matches(stringOf(node.role()), node.attrs(), query.names))
    return;
  AxActions a = p.copyActionNames(node.el);
  for (int again = 0; again < query.actions->again && a.err == axerr::cannotComplete; ++again)
    a = p.copyActionNames(node.el);
  node.actions = std::move(a);
}

bool pausesAfter(const SubtreeQuery& query, const SubtreeNode& node) {
  if (notEntered(query, node)) return false;
  const std::span<const AxRead> attrs = node.attrs();
  // Names the run did not ask are asked by the reader.
  if (query.actions && !node.actions &&
      query.actions->matches(stringOf(node.role()), attrs, query.names))
    return true;
  return std::any_of(query.pauses.begin(), query.pauses.end(), [&](const SubtreePause& pause) {
    if (!isString(node.role(), pause.role)) return false;
    if (pause.having.empty()) return true;
    for (std::size_t i = 0; i < query.names.size() && i < attrs.size(); ++i)
      if (query.names[i] == pause.having && attrs[i].ok()) return true;
    return false;
  });
}

std::size_t readBytes(const AxRead& read) { return 8 + valueBytes(read.value); }

std::vector<std::string_view> namesFor(const SubtreeQuery& query, bool withChildren) {
  std::vector<std::string_view> names = {"AXRole"};
  if (withChildren) names.push_back("AXChildren");
  names.insert(names.end(), query.names.begin(), query.names.end());
  return names;
}

std::vector<SubtreeNode> copySubtreeByElement(Platform& p, SubtreeCursor& cursor,
                                              const SubtreeQuery& query, std::size_t most) {
  most = std::min(most, query.maxElements);
  std::vector<std::string_view> withChildren, leaf;  // made when first needed
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  };
  std::vector<SubtreeNode> out;
  std::size_t bytes = 0;
  while (out.empty() ||
         (out.size() < most && bytes < query.maxBytes && elapsed() < query.maxTime)) {
    std::optional<SubtreeCursor::Next> next = cursor.next(query);
    if (!next) break;
    auto& names = next->withChildren ? withChildren : leaf;
    if (names.empty()) names = namesFor(query, next->withChildren);
    SubtreeNode node{next->el, next->withChildren, p.copyAttributes(next->el, names), {}};
    node.reads.resize(names.size());  // a backend that gave too few reads gave failures
    for (const AxRead& r : node.reads) bytes += readBytes(r);
    cursor.took(query, node);
    readActions(p, query, node);
    out.push_back(std::move(node));
    if (pausesAfter(query, out.back())) break;
  }
  return out;
}

}  // namespace dunlin
