#include "backends/wire_subtree.h"

#include <algorithm>
#include <limits>

#include "backends/wire_pack.h"

namespace dunlin::wire {
namespace {

json strings(const std::vector<std::string>& list) {
  json out = json::array();
  for (const std::string& s : list) out.push_back(s);
  return out;
}

bool readStrings(const json* j, std::vector<std::string>& out) {
  if (!j || !j->is_array()) return false;
  for (const json& s : *j) {
    if (!s.is_string()) return false;
    out.push_back(s.get<std::string>());
  }
  return true;
}

bool readTokens(const json& j, ElementCodec& elements, std::vector<Element>& out) {
  if (!j.is_array()) return false;
  out.reserve(j.size());
  for (const json& t : j) {
    if (!t.is_number_unsigned()) return false;
    out.push_back(elements.fromWire(t.get<std::uint64_t>()));
  }
  return true;
}

std::optional<std::uint64_t> bound(const json& request, const char* key) {
  return unsignedField(request, key);
}

// The rule of in-run action names, and the stand-in pause sent for servers
// from before it, which this server drops.
bool decodeActions(const json& a, SubtreeQuery& query) {
  if (!a.is_array() || a.size() != 9) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!a[i].is_string()) return false;
  for (std::size_t i = 4; i < 8; ++i)
    if (!a[i].is_number()) return false;
  if (!a[8].is_number_integer() || a[8].get<std::int64_t>() < 0 || a[8].get<std::int64_t>() > 16)
    return false;
  SubtreeActions rule{a[0].get<std::string>(), a[1].get<std::string>(), a[2].get<std::string>(),
                      a[3].get<std::string>(), a[4].get<double>(),      a[5].get<double>(),
                      a[6].get<double>(),      a[7].get<double>(),      a[8].get<int>()};
  if (query.pauses.empty() || query.pauses.back().role != rule.role ||
      query.pauses.back().having != rule.titled)
    return false;
  query.pauses.pop_back();
  query.actions = std::move(rule);
  return true;
}

}  // namespace

json encodeSubtreeRequest(const SubtreeCursor& cursor, const SubtreeQuery& query,
                          ElementCodec& elements) {
  json pauses = json::array();
  for (const SubtreePause& p : query.pauses) pauses.push_back({p.role, p.having});
  json actions;
  if (const std::optional<SubtreeActions>& a = query.actions) {
    // A server from before in-run names takes the stand-in and ends its runs
    // there; the client then asks the names itself.
    pauses.push_back({a->role, a->titled});
    actions = json{a->role,     a->titled,    a->position,  a->size, a->minWidth,
                   a->maxWidth, a->minHeight, a->maxHeight, a->again};
  }
  json request{{"op", "copySubtree"},
               {"names", strings(query.names)},
               {"max", query.max},
               {"notEntered", strings(query.notEntered)},
               {"pauses", std::move(pauses)},
               {"elements", std::min<std::size_t>(query.maxElements, maxRunElements)},
               {"bytes", std::min<std::size_t>(query.maxBytes, maxRunBytes)},
               {"ms", static_cast<std::uint64_t>(
                          std::max<std::int64_t>(0, std::min(query.maxTime, maxRunTime).count()))}};
  if (!actions.is_null()) request["actions"] = std::move(actions);
  if (cursor.far.read != 0) {
    request["read"] = cursor.far.read;
    request["taken"] = cursor.taken();
    if (cursor.far.kept) {
      request["resume"] = true;
      return request;
    }
  }
  json frames = json::array();
  for (const SubtreeCursor::Frame& f : cursor.frames()) {
    json tokens = json::array();
    for (std::size_t i = f.next; i < f.children.size(); ++i)
      tokens.push_back(elements.toWire(f.children[i]));
    frames.push_back({f.depth, std::move(tokens)});
  }
  // Every element met so far goes with every run: as bytes, so that a read
  // that pauses often does not build and parse thousands of numbers each time.
  std::vector<std::uint8_t> met;
  met.reserve(cursor.met().size() * 8);
  cursor.met().forEach([&](std::uint64_t t) {
    const std::uint64_t w = elements.toWire(Element(t));
    for (int i = 0; i < 8; ++i) met.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  });
  request["frames"] = std::move(frames);
  request["met"] = json::binary(std::move(met));
  return request;
}

std::optional<SubtreeRequest> decodeSubtreeRequest(const json& request, ElementCodec& elements,
                                                   std::string& why) {
  SubtreeRequest out;
  SubtreeQuery& query = out.query;
  auto max = integerField(request, "max");
  auto count = bound(request, "elements"), bytes = bound(request, "bytes"),
       ms = bound(request, "ms");
  if (!readStrings(field(request, "names"), query.names) ||
      !readStrings(field(request, "notEntered"), query.notEntered) || !max || !count || !bytes ||
      !ms) {
    why = "needs names, max, notEntered, elements, bytes and ms";
    return std::nullopt;
  }
  query.max = *max;
  query.maxElements = std::min<std::uint64_t>(*count, maxRunElements);
  query.maxBytes = std::min<std::uint64_t>(*bytes, maxRunBytes);
  query.maxTime = std::chrono::milliseconds(
      std::min<std::uint64_t>(*ms, static_cast<std::uint64_t>(maxRunTime.count())));
  const json* pauses = field(request, "pauses");
  if (!pauses || !pauses->is_array()) {
    why = "needs a list of [role, having] in \"pauses\"";
    return std::nullopt;
  }
  for (const json& p : *pauses) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) {
      why = "needs a list of [role, having] in \"pauses\"";
      return std::nullopt;
    }
    query.pauses.push_back({p[0].get<std::string>(), p[1].get<std::string>()});
  }
  if (const json* a = field(request, "actions")) {
    if (!decodeActions(*a, query)) {
      why =
          "needs [role, titled, position, size, min width, max width, min height, max height, "
          "again] in \"actions\", its stand-in last in \"pauses\"";
      return std::nullopt;
    }
  }
  if (field(request, "read")) {
    auto read = unsignedField(request, "read"), taken = unsignedField(request, "taken");
    const json* resume = field(request, "resume");
    if (!read || *read == 0 || !taken || (resume && !resume->is_boolean())) {
      why = "needs a read number above 0, \"taken\" and a boolean \"resume\" with \"read\"";
      return std::nullopt;
    }
    out.read = *read;
    out.taken = *taken;
    out.resume = resume && resume->get<bool>();
    if (out.resume) return out;
  }
  const json* frames = field(request, "frames");
  const json* met = field(request, "met");
  if (!frames || !frames->is_array() || !met || !met->is_binary() ||
      met->get_binary().size() % 8 != 0) {
    why = "needs \"frames\" and \"met\" (bytes, 8 a token)";
    return std::nullopt;
  }
  for (const json& f : *frames) {
    std::vector<Element> children;
    if (!f.is_array() || f.size() != 2 || !f[0].is_number_integer() ||
        (f[0].is_number_unsigned() &&
         f[0].get<std::uint64_t>() >
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) ||
        !readTokens(f[1], elements, children)) {
      why = "needs a list of [depth, [token...]] in \"frames\"";
      return std::nullopt;
    }
    out.cursor.push(f[0].get<std::int64_t>(), std::move(children));
  }
  // Kept as tokens: each element the run meets is named by its token anyway.
  const std::vector<std::uint8_t>& metBytes = met->get_binary();
  std::vector<std::uint64_t> keys(metBytes.size() / 8);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = w << 8 | metBytes[k * 8 + static_cast<std::size_t>(i)];
    keys[k] = w;
  }
  out.cursor.metAlready(std::move(keys),
                        [&elements](const Element& el) { return elements.toWire(el); });
  return out;
}

json encodeSubtreeReply(const std::vector<SubtreeNode>& nodes, ElementCodec& elements, bool kept,
                        bool actions) {
  std::vector<std::uint8_t> bytes;
  Packer pack(bytes);
  pack.array(nodes.size());
  for (const SubtreeNode& n : nodes) {
    const bool named = actions && n.actions;
    pack.array(named ? 3 : 2);
    pack.unsignedInt(elements.toWire(n.el));
    pack.array(n.reads.size());
    for (const AxRead& r : n.reads) pack.read(r, elements);
    if (named) pack.actions(*n.actions);
  }
  json reply{{"nodes", json::binary(std::move(bytes))}};
  if (kept) reply["kept"] = true;
  if (actions) reply["actions"] = true;
  return reply;
}

std::optional<std::vector<SubtreeNode>> takeSubtreeReply(const json& reply, SubtreeCursor& cursor,
                                                         const SubtreeQuery& query,
                                                         ElementCodec& elements) {
  cursor.far.kept = false;
  const json* nodes = field(reply, "nodes");
  if (!nodes || !nodes->is_binary()) return std::nullopt;
  Unpacker in(nodes->get_binary());
  std::optional<std::size_t> count = in.array();
  if (!count) return std::nullopt;
  const bool named = query.actions && boolField(reply, "actions") == std::optional<bool>(true);
  bool whole = true;
  std::vector<SubtreeNode> out;
  out.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    std::optional<SubtreeCursor::Next> next = cursor.next(query);
    if (!next) {
      whole = false;
      break;
    }
    const std::size_t names = (next->withChildren ? 2 : 1) + query.names.size();
    SubtreeNode node{next->el, next->withChildren, {}, {}};
    node.reads.reserve(names);
    auto pair = in.array();
    auto token = pair && (*pair == 2 || (named && *pair == 3)) ? in.unsignedInt() : std::nullopt;
    auto reads = token && *token == elements.toWire(next->el) ? in.array() : std::nullopt;
    bool good = reads && *reads == names;
    for (std::size_t k = 0; good && k < names; ++k) {
      std::optional<AxRead> read = in.read(elements);
      if (read) node.reads.push_back(std::move(*read));
      good = read.has_value();
    }
    if (good && *pair == 3) {
      node.actions = in.actions();
      good = node.actions.has_value();
    }
    if (!good) {
      node.actions.reset();
      node.reads.assign(names, AxRead{axerr::invalidElement, {}});
      out.push_back(std::move(node));
      whole = false;
      break;
    }
    cursor.took(query, node);
    out.push_back(std::move(node));
  }
  const auto kept = boolField(reply, "kept");
  cursor.far.kept = whole && kept && *kept;
  return out;
}

}  // namespace dunlin::wire
