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
//   reply    nodes: bin, one MessagePack value within:
//                   [[token, [read...]]...]     (reads as copyAttributes gives them)
// The nodes are packed and read without a document tree (wire_pack.h): a run
// of thousands of elements would otherwise spend most of its time there.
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
  SubtreeCursor cursor;
  SubtreeQuery query;  // bounds lowered to the server's
};
// nullopt with the reason for a request that is not well-formed. The cursor
// names met elements through `elements`, which must outlive it.
std::optional<SubtreeRequest> decodeSubtreeRequest(const json& request, ElementCodec& elements,
                                                   std::string& why);

json encodeSubtreeReply(const std::vector<SubtreeNode>& nodes, ElementCodec& elements);

// The nodes of a reply, moving `cursor` over them. A node that does not
// match the element the cursor gives, or does not decode, stands for that
// element failed and ends the run. nullopt when the reply has no nodes at
// all (the cursor is then unmoved).
std::optional<std::vector<SubtreeNode>> takeSubtreeReply(const json& reply, SubtreeCursor& cursor,
                                                         const SubtreeQuery& query,
                                                         ElementCodec& elements);

}  // namespace dunlin::wire
