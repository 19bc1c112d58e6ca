/*
 * Turns platform records into JSON-model values and MessagePack bytes, and back. Outgoing records
 * pass through an encode function and then pack or packInto; incoming bytes go through unpack, and
 * the decode functions check its result field by field. A decoder that meets a wrong shape gives
 * nullopt, not a partly filled record. unpack has two routes to one outcome: a skimming pass that
 * copies bin members whole, and the library's reader behind a nesting limit. Element handles cross
 * through the caller's ElementCodec, so nothing here keeps state between calls.
 */
#include "backends/wire_codec.h"

#include <limits>
#include <string_view>

namespace dunlin::wire {
namespace {

// Builds the value like the library's own reader, but refuses to nest deeper
// than maxNesting before the recursive reader can exhaust the stack.
class BoundedDomReader : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  // `depth`: the levels the value sits in already.
  explicit BoundedDomReader(json& root, int depth = 0)
      : nlohmann::detail::json_sax_dom_parser<json>(root, false), depth_(depth) {}

  // Returning false stops the library's parser before it descends. Counting from 0, level 520 is
  // still built and level 521 is refused.
  bool start_object(std::size_t len) {
    return ++depth_ <= maxNesting && json_sax_dom_parser::start_object(len);
  }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool start_array(std::size_t len) {
    return ++depth_ <= maxNesting && json_sax_dom_parser::start_array(len);
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }

 private:
  // Containers open around the current position, including those the constructor was told about;
  // the end callbacks must undo each accepted start, or siblings would count as nesting.
  int depth_ = 0;
};

// Integers pass too and become doubles, so a coordinate sent as 3 reads as 3.0; a boolean is not a
// number here.
std::optional<double> asNumber(const json& j) {
  if (j.is_number()) return j.get<double>();
  return std::nullopt;
}

std::optional<std::pair<double, double>> decodePair(const json& j) {
  if (!j.is_array() || j.size() != 2) return std::nullopt;
  auto a = asNumber(j[0]), b = asNumber(j[1]);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

// Declared ahead because Encoder's list case and encodeDepth call each other.
json encodeDepth(const AxValue& value, ElementCodec& elements, int depth);

// Visitor with an overload for each kind of value; `depth` is the level of the value being
// visited, 0 for the outermost.
struct Encoder {
  ElementCodec& elements;
  int depth;
  json operator()(std::monostate) const { return nullptr; }
  json operator()(const std::string& s) const { return s; }
  // The kind decides the JSON type, and the decoder rebuilds the kind from that type alone: a
  // fraction of 2.0 must leave as a float, or it would come back as an integer.
  json operator()(const AxNumber& n) const {
    switch (n.kind) {
      case AxNumber::Kind::boolean:
        return n.integer != 0;
      case AxNumber::Kind::integer:
        return n.integer;
      case AxNumber::Kind::fraction:
        break;
    }
    return n.value;
  }
  json operator()(const Element& e) const { return json{{"e", elements.toWire(e)}}; }
  json operator()(const AxList& list) const {
    json out = json::array();
    for (const AxValue& v : list) out.push_back(encodeDepth(v, elements, depth + 1));
    return out;
  }
  // The library takes a braced list of pairs that start with a string as an object, and two bare
  // numbers as an array, hence {"p": [x, y]}.
  json operator()(const AxPoint& p) const { return json{{"p", {p.x, p.y}}}; }
  json operator()(const AxSize& s) const { return json{{"s", {s.width, s.height}}}; }
  json operator()(const AxOther& o) const { return json{{"o", o.kind}}; }
};

// The cut applies to a value of whatever kind at level 260 (520 / 2): a list at level 259 is still
// written, but its items each become the "o" marker.
json encodeDepth(const AxValue& value, ElementCodec& elements, int depth) {
  // Deeper lists than a reader accepts are cut here; no platform nests so deep.
  if (depth >= maxNesting / 2) return json{{"o", "list nested too deep"}};
  return std::visit(Encoder{elements, depth}, static_cast<const AxValue::variant&>(value));
}

// The JSON type picks the case; a `break` out of the switch means refusal. It recurses once per
// list level, so its stack use is bounded by the nesting that unpack let through.
std::optional<AxValue> decodeDepth(const json& j, ElementCodec& elements) {
  switch (j.type()) {
    case json::value_t::null:
      return AxValue{};
    case json::value_t::string:
      return AxValue{j.get<std::string>()};
    case json::value_t::boolean:
      return AxValue{AxNumber::boolean(j.get<bool>())};
    case json::value_t::number_integer:
      return AxValue{AxNumber::whole(j.get<std::int64_t>())};
    // Non-negative integers come out of the library's MessagePack reader as unsigned when packed
    // by it, so 5 arrives here and -5 in the case above. Values over 9223372036854775807 do not
    // fit the signed field and are refused.
    case json::value_t::number_unsigned: {
      auto u = j.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) break;
      return AxValue{AxNumber::whole(static_cast<std::int64_t>(u))};
    }
    case json::value_t::number_float:
      return AxValue{AxNumber::fraction(j.get<double>())};
    case json::value_t::array: {
      AxList list;
      list.reserve(j.size());
      for (const json& item : j) {
        auto v = decodeDepth(item, elements);
        // One bad item refuses the whole list; dropping it would shift the positions of the rest.
        if (!v) return std::nullopt;
        list.push_back(std::move(*v));
      }
      return AxValue{std::move(list)};
    }
    case json::value_t::object: {
      // A tagged value has exactly one key; {"p": [1, 2], "s": [3, 4]} would be ambiguous and is
      // refused.
      if (j.size() != 1) break;
      auto only = j.begin();
      const std::string& key = only.key();
      const json& inner = only.value();
      if (key == "e" && inner.is_number_unsigned()) {
        return AxValue{elements.fromWire(inner.get<std::uint64_t>())};
      }
      if (key == "p") {
        // A malformed pair, such as {"p": [3]}, falls through to the refusal at the end.
        if (auto p = decodePair(inner)) return AxValue{AxPoint{p->first, p->second}};
      } else if (key == "s") {
        if (auto s = decodePair(inner)) return AxValue{AxSize{s->first, s->second}};
      } else if (key == "o" && inner.is_string()) {
        return AxValue{AxOther{inner.get<std::string>()}};
      }
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

// The library appends to `out`, so old bytes must go first; clear() keeps the capacity for a
// caller that reuses its buffer.
void packInto(const json& value, std::vector<std::uint8_t>& out) {
  out.clear();
  json::to_msgpack(value, out);
}

std::vector<std::uint8_t> pack(const json& value) {
  std::vector<std::uint8_t> out;
  packInto(value, out);
  return out;
}

namespace {

// `depth` is the number of containers already around these bytes. Exceptions from the library end
// here as nullopt, the same as a parse that returns false.
std::optional<json> unpackValue(std::span<const std::uint8_t> bytes, int depth) {
  json root;
  BoundedDomReader reader(root, depth);
  bool ok = false;
  try {
    // The last argument asks for the input to be used up: the bytes c0 c0, two nils, are refused
    // instead of read as one.
    ok = json::sax_parse(bytes.begin(), bytes.end(), &reader,
                         nlohmann::json::input_format_t::msgpack, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || reader.is_errored()) return std::nullopt;
  return root;
}

// Steps over MessagePack values without building them.
class Skimmer {
 public:
  explicit Skimmer(std::span<const std::uint8_t> in) : in_(in) {}
  std::size_t at() const { return at_; }
  bool atEnd() const { return at_ == in_.size(); }

  // A big-endian length or count of `bytes` bytes.
  bool number(int bytes, std::uint64_t& v) {
    // Compares with what is left instead of adding to at_, so a huge length cannot wrap the sum.
    // The bytes 01 2c then give 1 * 256 + 44 = 300.
    if (in_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | in_[at_++];
    return true;
  }
  bool skip(std::uint64_t n) {
    if (in_.size() - at_ < n) return false;
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  // The tag of a map and its entry count; false for any other value.
  bool map(std::uint64_t& n) {
    if (atEnd()) return false;
    const std::uint8_t tag = in_[at_];
    // The small form holds the count in the tag's low four bits: 0x83 is a map of 3 entries.
    // Otherwise the count follows in two or four bytes.
    if ((tag & 0xf0) == 0x80) {
      ++at_;
      n = tag & 0x0f;
      return true;
    }
    if (tag != 0xde && tag != 0xdf) return false;
    ++at_;
    return number(tag == 0xde ? 2 : 4, n);
  }
  // A string's bytes; false for any other value.
  bool string(std::string_view& s) {
    if (atEnd()) return false;
    const std::uint8_t tag = in_[at_];
    std::uint64_t n = 0;
    if ((tag & 0xe0) == 0xa0) {
      ++at_;
      n = tag & 0x1f;
    } else if (tag >= 0xd9 && tag <= 0xdb) {
      ++at_;
      // The tags d9, da and db are followed by 1, 2 and 4 length bytes, which the shift yields.
      if (!number(1 << (tag - 0xd9), n)) return false;
    } else {
      return false;
    }
    if (in_.size() - at_ < n) return false;
    // The view points into the input and is valid only as long as those bytes are.
    s = std::string_view(reinterpret_cast<const char*>(in_.data() + at_), n);
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  // A bin value's bytes; false for any other value.
  bool binary(std::span<const std::uint8_t>& b) {
    // The cursor stays put when the tag is not a bin, so that value() can step over the same value
    // next.
    if (atEnd() || in_[at_] < 0xc4 || in_[at_] > 0xc6) return false;
    const std::uint8_t tag = in_[at_++];
    std::uint64_t n = 0;
    if (!number(1 << (tag - 0xc4), n) || in_.size() - at_ < n) return false;
    b = in_.subspan(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  // Past one whole value, containers and all; false when it does not fit the input.
  bool value() {
    // Values still to step over. Containers add their items to the count instead of recursing, so
    // deep nesting costs no stack. For 92 01 91 02 it goes 1, 2, 1, 1, 0.
    std::uint64_t pending = 1;
    while (pending > 0) {
      --pending;
      if (atEnd()) return false;
      const std::uint8_t tag = in_[at_++];
      std::uint64_t n = 0;
      if (tag <= 0x7f || tag >= 0xe0 || tag == 0xc0 || tag == 0xc2 || tag == 0xc3) continue;
      if ((tag & 0xf0) == 0x80) {
        // An entry is a key and a value, hence twice the count.
        pending += 2 * std::uint64_t{tag & 0x0fu};
      } else if ((tag & 0xf0) == 0x90) {
        pending += tag & 0x0fu;
      } else if ((tag & 0xe0) == 0xa0) {
        if (!skip(tag & 0x1fu)) return false;
      } else if (tag >= 0xc4 && tag <= 0xc6) {  // bin
        if (!number(1 << (tag - 0xc4), n) || !skip(n)) return false;
      } else if (tag >= 0xc7 && tag <= 0xc9) {  // ext
        // The extra byte is the ext's type, which the length does not include.
        if (!number(1 << (tag - 0xc7), n) || !skip(n + 1)) return false;
      } else if (tag == 0xca || tag == 0xcb) {
        if (!skip(tag == 0xca ? 4 : 8)) return false;
      } else if (tag >= 0xcc && tag <= 0xd3) {  // integers
        // Both runs, cc to cf unsigned and d0 to d3 signed, have widths 1, 2, 4 and 8; the
        // remainder folds them together, so d1 gives 1 << 1 = 2 bytes.
        if (!skip(std::uint64_t{1} << ((tag - 0xcc) % 4))) return false;
      } else if (tag >= 0xd4 && tag <= 0xd8) {  // fixext
        // A type byte and then 1, 2, 4, 8 or 16 data bytes: d4 skips 2 and d8 skips 17.
        if (!skip(1 + (std::uint64_t{1} << (tag - 0xd4)))) return false;
      } else if (tag >= 0xd9 && tag <= 0xdb) {
        if (!number(1 << (tag - 0xd9), n) || !skip(n)) return false;
      } else if (tag == 0xdc || tag == 0xdd) {
        if (!number(tag == 0xdc ? 2 : 4, n)) return false;
        pending += n;
      } else if (tag == 0xde || tag == 0xdf) {
        if (!number(tag == 0xde ? 2 : 4, n)) return false;
        pending += 2 * n;
      } else {
        return false;  // 0xc1, never used
      }
      // Every value takes a byte at least: more than are left cannot fit.
      if (pending > in_.size() - at_) return false;
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> in_;
  // Stays at or below in_.size(): each advance is checked first, which keeps the "bytes left"
  // subtractions from wrapping.
  std::size_t at_ = 0;
};

// A message whose members are strings mapped to values, with bytes among
// them: its bin values are copied whole, as the library's reader takes a bin
// a byte at a time and the reply of a tree read carries hundreds of
// kilobytes in one. The other values go to the library's reader one by one.
// nullopt for anything else (which the library's reader then takes whole),
// so the outcome is always the one it gives for the whole message.
std::optional<json> unpackMembers(std::span<const std::uint8_t> bytes) {
  Skimmer in(bytes);
  std::uint64_t n = 0;
  // The count comes from the input and sizes the reserve below; an entry takes at least two bytes,
  // so a count above the input's size cannot be real.
  if (!in.map(n) || n > bytes.size()) return std::nullopt;
  // Slices of the input, copied only once the whole message has been skimmed. For a bin, `value`
  // is the content alone; otherwise it is the encoded value with its tag.
  struct Member {
    std::string_view key;
    std::span<const std::uint8_t> value;
    bool binary;
  };
  std::vector<Member> members;
  members.reserve(static_cast<std::size_t>(n));
  bool anyBinary = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    Member m;
    if (!in.string(m.key)) return std::nullopt;
    // Taken before binary() can move the cursor, so that the slice starts at the value's tag.
    const std::size_t start = in.at();
    m.binary = in.binary(m.value);
    if (!m.binary) {
      if (!in.value()) return std::nullopt;
      m.value = bytes.subspan(start, in.at() - start);
    }
    anyBinary = anyBinary || m.binary;
    members.push_back(m);
  }
  // Without a bin this route gains nothing, and bytes after the map are left for the library's
  // reader to refuse.
  if (!anyBinary || !in.atEnd()) return std::nullopt;
  json root = json::object();
  for (const Member& m : members) {
    if (m.binary) {
      // A repeated key keeps its last value, as in the library's own reader.
      root[std::string(m.key)] =
          json::binary(std::vector<std::uint8_t>(m.value.begin(), m.value.end()));
      continue;
    }
    // The enclosing map is level 1 already, so a member may nest 519 levels more, the same limit
    // as when the message is read whole.
    std::optional<json> v = unpackValue(m.value, 1);
    if (!v) return std::nullopt;
    root[std::string(m.key)] = std::move(*v);
  }
  return root;
}

}  // namespace

// An empty result from the first route is no verdict on the input; the second route decides,
// reading from the start again.
std::optional<json> unpack(std::span<const std::uint8_t> bytes) {
  if (std::optional<json> members = unpackMembers(bytes)) return members;
  return unpackValue(bytes, 0);
}

json encodeValue(const AxValue& value, ElementCodec& elements) {
  return encodeDepth(value, elements, 0);
}

std::optional<AxValue> decodeValue(const json& j, ElementCodec& elements) {
  return decodeDepth(j, elements);
}

json encodeRead(const AxRead& read, ElementCodec& elements) {
  return json::array({read.err, encodeValue(read.value, elements)});
}

// An integer check accepts signed and unsigned storage alike, which non-negative codes need. If
// the value half does not decode, the error code is not returned alone.
std::optional<AxRead> decodeRead(const json& j, ElementCodec& elements) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer()) return std::nullopt;
  auto err = j[0].get<std::int64_t>();
  if (err < std::numeric_limits<std::int32_t>::min() ||
      err > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  auto value = decodeValue(j[1], elements);
  if (!value) return std::nullopt;
  return AxRead{static_cast<std::int32_t>(err), std::move(*value)};
}

json encodeApp(const RunningApp& app) {
  json j{{"pid", app.pid}, {"active", app.active}};
  // A missing URL is written as an absent key, not as nil, which decodeApp would refuse.
  if (app.bundleURL) j["url"] = *app.bundleURL;
  return j;
}

std::optional<RunningApp> decodeApp(const json& j) {
  if (!j.is_object()) return std::nullopt;
  auto pid = integerField(j, "pid");
  auto active = boolField(j, "active");
  if (!pid || !active || *pid < std::numeric_limits<std::int32_t>::min() ||
      *pid > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  RunningApp app{static_cast<std::int32_t>(*pid), *active, std::nullopt};
  // Absent and wrong are told apart: without "url" the app has none, but {"url": 5} refuses the
  // record.
  if (field(j, "url")) {
    app.bundleURL = stringField(j, "url");
    if (!app.bundleURL) return std::nullopt;
  }
  return app;
}

json encodeRect(const Rect& r) { return json::array({r.x, r.y, r.width, r.height}); }

// The order is x, y, width, height, as encodeRect writes it. Signs and sizes are not checked.
std::optional<Rect> decodeRect(const json& j) {
  if (!j.is_array() || j.size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = asNumber(j[i]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return Rect{v[0], v[1], v[2], v[3]};
}

json encodeWindow(const ShareableWindow& w) {
  json j{{"id", w.windowId}, {"on", w.onScreen}, {"frame", encodeRect(w.frame)}};
  if (w.bundleId) j["bundle"] = *w.bundleId;
  if (w.title) j["title"] = *w.title;
  return j;
}

std::optional<ShareableWindow> decodeWindow(const json& j) {
  if (!j.is_object()) return std::nullopt;
  auto id = unsignedField(j, "id");
  auto on = boolField(j, "on");
  const json* frame = field(j, "frame");
  // A missing frame and a malformed one both leave `rect` empty, so one test below covers them.
  auto rect = frame ? decodeRect(*frame) : std::nullopt;
  if (!id || *id > std::numeric_limits<std::uint32_t>::max() || !on || !rect) return std::nullopt;
  ShareableWindow w{static_cast<std::uint32_t>(*id), std::nullopt, std::nullopt, *on, *rect};
  // The assignment inside the condition stores the string and tests it at once; a key that is
  // present but not a string refuses the window.
  if (field(j, "bundle") && !(w.bundleId = stringField(j, "bundle"))) return std::nullopt;
  if (field(j, "title") && !(w.title = stringField(j, "title"))) return std::nullopt;
  return w;
}

// The result points into `obj`, so it must not outlive it or a change to that member. A value that
// is not an object simply has no fields.
const json* field(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> stringField(const json& obj, const char* key) {
  const json* f = field(obj, key);
  if (!f || !f->is_string()) return std::nullopt;
  return f->get<std::string>();
}

std::optional<std::uint64_t> unsignedField(const json& obj, const char* key) {
  const json* f = field(obj, key);
  // Tests how the number is stored, not its sign: a JSON value built in memory from a signed 5 is
  // refused, while 5 read back from packed bytes passes.
  if (!f || !f->is_number_unsigned()) return std::nullopt;
  return f->get<std::uint64_t>();
}

std::optional<std::int64_t> integerField(const json& obj, const char* key) {
  const json* f = field(obj, key);
  if (!f || !f->is_number_integer()) return std::nullopt;
  // A larger unsigned value would turn negative in the conversion: 9223372036854775808 gives
  // nullopt, not the lowest integer.
  if (f->is_number_unsigned() &&
      f->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return f->get<std::int64_t>();
}

std::optional<double> numberField(const json& obj, const char* key) {
  const json* f = field(obj, key);
  if (!f) return std::nullopt;
  return asNumber(*f);
}

std::optional<bool> boolField(const json& obj, const char* key) {
  const json* f = field(obj, key);
  if (!f || !f->is_boolean()) return std::nullopt;
  return f->get<bool>();
}

}  // namespace dunlin::wire
