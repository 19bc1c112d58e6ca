// The packed reads of a tree read's reply: the same MessagePack shapes as the
// socket's value codec, read back to the same values, and nothing read from
// bytes cut short.
#include <gtest/gtest.h>

#include <limits>

#include "backends/wire_pack.h"

namespace dunlin::wire {
namespace {

// Holds the packed form of a tree read's reply to the value codec, which serves as the reference.
// The first test packs an AxRead with Packer, compares the bytes, parsed by the JSON library, with
// what encodeRead gives, and then reads them back with Unpacker beside decodeRead. The second
// feeds ill-shaped replies to both decoders and expects both to refuse. Identity lets an element
// cross as its own token, so the results depend on the formats alone.
class Identity final : public ElementCodec {
 public:
  std::uint64_t toWire(const Element& el) override { return el.token(); }
  Element fromWire(std::uint64_t token) override { return Element(token); }
};

// The kinds of a value, all the way down: json compares 1 and 1.0 as equal.
std::string kinds(const AxValue& v) {
  std::string out = std::to_string(v.index());
  // Booleans, whole numbers and fractions share one index, so the number's own kind is added to
  // tell them apart.
  if (const auto* n = v.get<AxNumber>()) out += "n" + std::to_string(static_cast<int>(n->kind));
  if (const auto* list = v.get<AxList>()) {
    out += "[";
    for (const AxValue& item : *list) out += kinds(item) + ",";
    out += "]";
  }
  return out;
}

// Wraps the string in `depth` lists of one item, from the inside out; a depth of 0 gives the bare
// string.
AxValue nested(int depth) {
  AxValue v{std::string("core")};
  for (int i = 0; i < depth; ++i) v = AxValue{AxList{v}};
  return v;
}

TEST(WirePack, ReadsPackAsTheValueCodecWritesThemAndReadBack) {
  constexpr auto i64 = std::numeric_limits<std::int64_t>::min();
  constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
  struct Row {
    const char* name;
    AxRead read;
  };
  // Lengths and integers sit at the edges of MessagePack's encodings: 31 bytes still fit the
  // one-byte string header, 32 do not; 127 and -32 are the last integers held in a single byte,
  // -33 needs a second. The text with a NUL gives its length, 6 + 1 + 6 = 13, since a plain C
  // string would end at the NUL.
  const std::vector<Row> rows = {
      {"no value", {axerr::noValue, {}}},
      {"success without a value", {axerr::success, {}}},
      {"empty string", {0, AxValue{std::string()}}},
      {"31 bytes", {0, AxValue{std::string(31, 'a')}}},
      {"32 bytes", {0, AxValue{std::string(32, 'b')}}},
      {"256 bytes", {0, AxValue{std::string(256, 'c')}}},
      {"70000 bytes of text", {0, AxValue{std::string(70000, 'd')}}},
      {"UTF-8 and a NUL", {0, AxValue{std::string("接待\0中心", 13)}}},
      {"booleans", {0, AxValue{AxList{AxNumber::boolean(true), AxNumber::boolean(false)}}}},
      {"small integers",
       {0, AxValue{AxList{AxNumber::whole(0), AxNumber::whole(127), AxNumber::whole(-1),
                          AxNumber::whole(-32), AxNumber::whole(-33)}}}},
      {"integers at every width",
       {0, AxValue{AxList{AxNumber::whole(128), AxNumber::whole(-128), AxNumber::whole(-129),
                          AxNumber::whole(65536), AxNumber::whole(-32769),
                          AxNumber::whole(std::int64_t{1} << 32), AxNumber::whole(i64),
                          AxNumber::whole(i64max)}}}},
      {"fractions",
       {0, AxValue{AxList{AxNumber::fraction(0.5), AxNumber::fraction(-1e300),
                          AxNumber::fraction(0.1), AxNumber::fraction(2)}}}},
      {"elements, none among them",
       {0, AxValue{AxList{Element(7), Element(), Element(std::uint64_t{1} << 63)}}}},
      {"point, size, other",
       {0, AxValue{AxList{AxPoint{1.5, -2}, AxSize{300, 0.25}, AxOther{"range"}}}}},
      {"a list nested past the cut", {0, nested(400)}},
      {"an error code", {axerr::invalidElement, {}}},
  };
  Identity ids;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint8_t> bytes;
    Packer(bytes).read(row.read, ids);
    // The same shapes the value codec gives, byte kinds aside.
    EXPECT_EQ(nlohmann::json::from_msgpack(bytes), encodeRead(row.read, ids));
    Unpacker in(bytes);
    std::optional<AxRead> back = in.read(ids);
    ASSERT_TRUE(back);
    EXPECT_TRUE(in.atEnd());
    // The expected value is the codec's own round trip rather than row.read, because the list
    // nested 400 deep is not meant to come back whole.
    std::optional<AxRead> viaCodec = decodeRead(encodeRead(row.read, ids), ids);
    ASSERT_TRUE(viaCodec);
    EXPECT_EQ(back->err, viaCodec->err);
    EXPECT_EQ(encodeValue(back->value, ids), encodeValue(viaCodec->value, ids));
    EXPECT_EQ(kinds(back->value), kinds(viaCodec->value));
    // Cut anywhere, nothing is read.
    for (std::size_t cut = 0; cut<bytes.size(); cut += bytes.size()> 4000 ? 997 : 1) {
      Unpacker shorter(std::span<const std::uint8_t>(bytes).first(cut));
      EXPECT_FALSE(shorter.read(ids)) << "cut at " << cut;
    }
  }
}

TEST(WirePack, ShapesTheValueCodecRefusesAreRefused) {
  Identity ids;
  // These are valid JSON and valid MessagePack, so a refusal has to come from the check of shape
  // or range: 2^40 does not fit a 32-bit error, and 2^64 - 1 lies above the signed maximum of 2^63
  // - 1.
  const std::vector<std::pair<const char*, nlohmann::json>> rows = {
      {"a read of three", nlohmann::json::array({0, nullptr, nullptr})},
      {"an error beyond 32 bits", nlohmann::json::array({std::int64_t{1} << 40, nullptr})},
      {"a map of two keys", nlohmann::json::array({0, {{"p", {1, 2}}, {"s", {1, 2}}}})},
      {"an unknown key", nlohmann::json::array({0, {{"q", 1}}})},
      {"an element token that is negative", nlohmann::json::array({0, {{"e", -1}}})},
      {"a point of three", nlohmann::json::array({0, {{"p", {1, 2, 3}}}})},
      {"an integer beyond 64 signed bits",
       nlohmann::json::array({0, std::numeric_limits<std::uint64_t>::max()})},
  };
  for (const auto& [name, j] : rows) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decodeRead(j, ids));
    std::vector<std::uint8_t> bytes = nlohmann::json::to_msgpack(j);
    EXPECT_FALSE(Unpacker(bytes).read(ids));
  }
}

}  // namespace
}  // namespace dunlin::wire
