// A run of a tree read (seam/subtree.h) as it crosses the simulator socket:
// the request carries the cursor (what is left to read and what was met) and
// the query with its bounds; the reply carries the nodes read, in order. The
// client then moves its own cursor over them, so the cursor itself never
// comes back.
//
//   request  op "copySubtree", names: [name...], max: int,
//            notEntered: [role...], pauses: [[role, having]...],
//            elements: uint, bytes: uint, ms: uint,
//            frames: [[depth, [token...]]...]   (bottom first; the children left)
//            met: bin, 8 bytes a token, little-endian
//            read?: uint, taken?: uint, resume?: true
//            actions?: [role, titled, position, size, min w, max w, min h, max h, again]
//   reply    nodes: bin, one MessagePack value within:
//                   [[token, [read...], names?]...]  (reads as copyAttributes gives them;
//                                                     names [err, [name...]] with actions)
//            kept?: true, actions?: true
//   or       unknownRead: true
// The nodes are packed and read without a document tree (wire_pack.h): a run
// of thousands of elements would otherwise spend most of its time there.
//
// A read that pauses often (after every conversation entry) would send its
// frames and everything met with each run, so that a long list cost the
// square of its length. A request may name its read (`read`, the client's
// own number, and `taken`, the elements its cursor has given so far); a
// server that then keeps the cursor says `kept`, and the next run of that
// read is sent with `resume` and without frames and met. A server that no
// longer holds that read, or holds it at another count, answers
// `unknownRead`, and the client sends the whole cursor again. A server from
// before kept reads ignores the names and never says `kept`, so its clients
// go on sending whole cursors.
//
// A read whose reader asks the action names of some elements (the
// conversation entries) would end a run after each. With `actions` the
// request says which (SubtreeActions); the server asks them in the run and
// says `actions`. For servers from before that, the request also carries a
// stand-in pause [role, titled], last in `pauses`, which such a server takes
// (ending its runs after every titled element of the role) and this server
// drops; without `actions` in the reply, the client asks the names itself
// after the run, before the next.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/wire_codec.h"
#include "seam/subtree.h"

namespace dunlin::wire {

// The most a server reads in one run, whatever the request asks.
inline constexpr std::size_t maxRunElements = 65536;
inline constexpr std::size_t maxRunBytes = std::size_t{32} << 20;
inline constexpr std::chrono::milliseconds maxRunTime{10000};

json encodeSubtreeRequest(const SubtreeCursor& cursor, const SubtreeQuery& query,
                          ElementCodec& elements);

struct SubtreeRequest {
  SubtreeCursor cursor;    // empty when `resume`
  SubtreeQuery query;      // bounds lowered to the server's
  std::uint64_t read = 0;  // 0: not named
  std::uint64_t taken = 0;
  bool resume = false;
};
// nullopt with the reason for a request that is not well-formed. The cursor
// names met elements through `elements`, which must outlive it.
std::optional<SubtreeRequest> decodeSubtreeRequest(const json& request, ElementCodec& elements,
                                                   std::string& why);

// `kept`: the server holds the cursor of the request's read past these nodes;
// `actions`: the request asked in-run action names, and the nodes carry them.
json encodeSubtreeReply(const std::vector<SubtreeNode>& nodes, ElementCodec& elements,
                        bool kept = false, bool actions = false);

// The nodes of a reply, moving `cursor` over them. A node that does not
// match the element the cursor gives, or does not decode, stands for that
// element failed and ends the run. nullopt when the reply has no nodes at
// all (the cursor is then unmoved). `cursor.far.kept` ends true only when
// the server kept the read and every node was taken as it came.
std::optional<std::vector<SubtreeNode>> takeSubtreeReply(const json& reply, SubtreeCursor& cursor,
                                                         const SubtreeQuery& query,
                                                         ElementCodec& elements);

}  // namespace dunlin::wire
