// A depth-first, pre-order read of an element tree in runs: each element is
// read once, with its role, its children (where they will be followed) and
// the attributes its reader asks for, in exactly the order and with exactly
// the calls an element-by-element walk makes. A backend that crosses a
// process boundary reads a whole run in one round trip (Platform::copySubtree);
// every other one reads it element by element (copySubtreeByElement).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "seam/ax_value.h"
#include "seam/token_map.h"

namespace dunlin {

class Platform;

// A run ends right after an element of `role` whose `having` attribute reads
// a value (any value; "" for the role alone): its reader may then ask the
// platform more about it before anything further is read.
struct SubtreePause {
  std::string role;
  std::string having;
};

// Elements whose action names their reader asks as soon as it has them: of
// `role`, with a `titled` attribute that reads a text, and a box (the
// `position` and `size` attributes, absent ones 0) of a width and a height
// within bounds. A run asks their names right after their attributes, again
// up to `again` times while they cannot complete, just as the reader would,
// so it need not end there. An element whose reads are asked again later
// (readLater) is left to its reader, and the run ends after it.
struct SubtreeActions {
  std::string role, titled, position, size;
  double minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
  int again = 0;

  // `attrs` read as `names` name them.
  bool matches(std::string_view roleRead, std::span<const AxRead> attrs,
               std::span<const std::string> names) const;
};

// What is read of each element and where a run ends.
struct SubtreeQuery {
  std::vector<std::string> names;  // read of every element after its role and children
  // The children of an element are read and followed only when its parent
  // lies above `max`: an element k levels below a root at depth 0 has its
  // children read when k <= max.
  std::int64_t max = 0;
  std::vector<std::string> notEntered;  // roles whose children are never followed
  std::vector<SubtreePause> pauses;
  std::optional<SubtreeActions> actions;
  // The most one run reads: elements, about this many bytes of values, and
  // no element begins after this long. A backend lowers them to what one
  // round trip carries; a run always reads at least one element.
  std::size_t maxElements = std::numeric_limits<std::size_t>::max();
  std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
  std::chrono::milliseconds maxTime = std::chrono::milliseconds::max();
};

// One element as a run read it.
struct SubtreeNode {
  Element el;
  bool withChildren = false;         // reads[1] is its "AXChildren"
  std::vector<AxRead> reads;         // "AXRole", "AXChildren" when withChildren, then query.names
  std::optional<AxActions> actions;  // asked in the run (query.actions)

  const AxRead& role() const { return reads[0]; }
  std::span<const AxRead> attrs() const {
    return std::span<const AxRead>(reads).subspan(withChildren ? 2 : 1);
  }
};

// Where a read stands: the elements still to read, level by level, and every
// element met so far (an element met again, through a cycle or a second
// listing, is not read again).
class SubtreeCursor {
 public:
  struct Frame {
    std::int64_t depth = 0;  // of the element these are the children of
    std::vector<Element> children;
    std::size_t next = 0;  // the first child not yet taken
  };
  struct Next {
    Element el;
    bool withChildren = false;
  };

  SubtreeCursor() = default;
  // The read of the children of `root`, which lies at `depth`; the root counts as met.
  SubtreeCursor(const Element& root, std::int64_t depth, std::vector<Element> children);

  // Builds a cursor elsewhere: frames bottom first, then what was met.
  void push(std::int64_t depth, std::vector<Element> children);
  void meet(std::uint64_t token) { met_.insert(token); }
  // What was met, as `keyOf` names elements (a socket's tokens): thousands of
  // them are taken as they come, with no handle made for each.
  void metAlready(std::vector<std::uint64_t> keys,
                  std::function<std::uint64_t(const Element&)> keyOf);

  // The next element to read (it now counts as met); nullopt when none is left.
  std::optional<Next> next(const SubtreeQuery& query);
  // Follows the children of the element `next` gave last, as `node` read them.
  void took(const SubtreeQuery& query, const SubtreeNode& node);

  const std::vector<Frame>& frames() const { return frames_; }
  // The tokens of the elements met (not those given to metAlready).
  const TokenSet& met() const { return met_; }
  // No element is left to look at (some left may have been met already).
  bool done() const {
    for (const Frame& f : frames_)
      if (f.next < f.children.size()) return false;
    return true;
  }
  // How many elements next() has given.
  std::uint64_t taken() const { return taken_; }

  // A backend's own name for this read on the far side of a socket, where a
  // copy of the cursor may stand between runs so that what was met is not
  // sent again (0: not named yet). `kept` says the far side holds it as of
  // the last run; whoever moves the cursor by other means clears it.
  struct Far {
    std::uint64_t read = 0;
    bool kept = false;
  };
  Far far;

 private:
  std::vector<Frame> frames_;
  std::uint64_t taken_ = 0;
  TokenSet met_;
  std::vector<std::uint64_t> metKeys_;  // sorted
  std::function<std::uint64_t(const Element&)> keyOf_;
};

// The element was read but is neither visited nor entered.
bool notEntered(const SubtreeQuery& query, const SubtreeNode& node);
// A run ends after this element.
bool pausesAfter(const SubtreeQuery& query, const SubtreeNode& node);
// The first of the element's reads that failed could not complete: a walk
// asks its reads again once the rest is read.
bool readLater(const SubtreeNode& node);
// Asks the action names of an element just read, when query.actions names it.
void readActions(Platform& p, const SubtreeQuery& query, SubtreeNode& node);
// About how many bytes a read's value takes on its way.
std::size_t readBytes(const AxRead& read);

// The names one element is read with: role, children when they are read, then query.names.
std::vector<std::string_view> namesFor(const SubtreeQuery& query, bool withChildren);

// One run, within query's bounds (and at most `most` elements) and up to its
// pauses, read element by element with copyAttributes (and copyActionNames): what a backend behind
// a socket does on the far side for one round trip, and (one element at a
// time) Platform::copySubtree's default.
std::vector<SubtreeNode> copySubtreeByElement(
    Platform& p, SubtreeCursor& cursor, const SubtreeQuery& query,
    std::size_t most = std::numeric_limits<std::size_t>::max());

}  // namespace dunlin
