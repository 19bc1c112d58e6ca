// The wire format of the simulator socket: values cross unchanged, decoders
// accept nothing looser than the format, frames keep their bounds.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "backends/wire_codec.h"
#include "backends/wire_frame.h"

namespace dunlin::wire {
namespace {

using nlohmann::json;

// Tests the socket's wire format layer by layer. Values, reads, apps and windows are encoded to
// JSON, packed to bytes, unpacked and decoded again; unpack alone is then given malformed and
// deeply nested bytes; last, writeFrame and FrameReader pass framed payloads over a connected pair
// of sockets. The frame tests put the writer on its own thread where a payload may exceed the
// socket buffer, and give reads and writes a deadline so that a stall ends as a failure.
class Identity final : public ElementCodec {
 public:
  std::uint64_t toWire(const Element& el) override { return el.token(); }
  Element fromWire(std::uint64_t token) override { return Element(token); }
};

// Exact text of a value: kind, bits of every number, every byte of a string.
std::string show(const AxValue& v) {
  if (v.none()) return "none";
  if (auto s = v.get<std::string>()) {
    // Bytes are written as decimal numbers, so a NUL or a byte that is not UTF-8 shows in a
    // failure message: \xff reads 255.
    std::string out = "str(";
    for (unsigned char c : *s) out += std::to_string(c) + ",";
    return out + ")";
  }
  if (auto n = v.get<AxNumber>()) {
    char buf[64];
    // %a prints a double exactly and keeps the sign of zero. The integer is printed beside it
    // because a double cannot hold 2^53 + 1, so the value alone would not show that number
    // changing.
    std::snprintf(buf, sizeof buf, "num(%d,%a,%lld)", static_cast<int>(n->kind), n->value,
                  static_cast<long long>(n->integer));
    // A NaN is reduced to its kind, since its sign and payload bits may print differently without
    // the value being any less a NaN.
    return std::isnan(n->value) ? "num(nan," + std::to_string(static_cast<int>(n->kind)) + ")"
                                : buf;
  }
  if (auto e = v.get<Element>()) return "el(" + std::to_string(e->token()) + ")";
  if (auto l = v.get<AxList>()) {
    std::string out = "list(";
    for (const AxValue& i : *l) out += show(i) + ";";
    return out + ")";
  }
  if (auto p = v.get<AxPoint>())
    return "pt(" + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
  if (auto s = v.get<AxSize>()) {
    return "size(" + std::to_string(s->width) + "," + std::to_string(s->height) + ")";
  }
  // Only AxOther is left by now, so the pointer is used unchecked. A new kind of AxValue needs its
  // own branch above this line.
  return "other(" + v.get<AxOther>()->kind + ")";
}

TEST(WireValue, EveryKindCrossesUnchanged) {
  struct Row {
    const char* name;
    AxValue value;
  };
  // The numbers are ones a careless format loses: 2^53 + 1 would be rounded by a double, 2.0 could
  // return as the whole number 2, and -0.0 could drop its sign. The byte string passes its length,
  // 4, so that the NUL does not end it.
  const Row rows[] = {
      {"none", AxValue{}},
      {"empty string", std::string()},
      {"Chinese text", std::string("接待中心 ✓")},
      {"bytes that are not UTF-8, and a NUL", std::string("\xff\xfe\0\xc3", 4)},
      {"true", AxNumber::boolean(true)},
      {"false", AxNumber::boolean(false)},
      {"zero", AxNumber::whole(0)},
      {"2^53 + 1", AxNumber::whole((std::int64_t{1} << 53) + 1)},
      {"most negative", AxNumber::whole(std::numeric_limits<std::int64_t>::min())},
      {"most positive", AxNumber::whole(std::numeric_limits<std::int64_t>::max())},
      {"a whole fraction stays a fraction", AxNumber::fraction(2.0)},
      {"negative zero", AxNumber::fraction(-0.0)},
      {"NaN", AxNumber::fraction(std::numeric_limits<double>::quiet_NaN())},
      {"infinity", AxNumber::fraction(-std::numeric_limits<double>::infinity())},
      {"smallest subnormal", AxNumber::fraction(std::numeric_limits<double>::denorm_min())},
      {"element", Element(0xabcd000000000001ull)},
      {"no element", Element{}},
      {"point", AxPoint{-10.5, 1e300}},
      {"size", AxSize{0, 0.1}},
      {"other", AxOther{"AXValueRange"}},
      {"empty list", AxList{}},
      {"nested list", AxList{AxList{AxList{AxPoint{1, 2}}, AxValue{}}, std::string("x"), Element(7),
                             AxNumber::boolean(true)}},
  };
  Identity ids;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The trip goes through bytes, not just JSON, so that a loss in pack or unpack shows as well.
    std::optional<json> back = unpack(pack(encodeValue(row.value, ids)));
    ASSERT_TRUE(back.has_value());
    std::optional<AxValue> value = decodeValue(*back, ids);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(show(*value), show(row.value));
  }
}

TEST(WireValue, ReadsAppsAndWindowsCrossUnchanged) {
  Identity ids;
  AxRead read{axerr::attributeUnsupported, AxValue{}};
  auto r = decodeRead(*unpack(pack(encodeRead(read, ids))), ids);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->err, axerr::attributeUnsupported);
  EXPECT_TRUE(r->value.none());

  for (const RunningApp& app : {RunningApp{-1, true, "/A b/c.app"}, RunningApp{7, false, {}}}) {
    auto a = decodeApp(*unpack(pack(encodeApp(app))));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pid, app.pid);
    EXPECT_EQ(a->active, app.active);
    EXPECT_EQ(a->bundleURL, app.bundleURL);
  }
  // One window has the largest 32-bit id, 2^32 - 1, and a frame with negative and fractional
  // numbers; the other has its fields empty or zero.
  for (const ShareableWindow& w :
       {ShareableWindow{4294967295u, "b.id", "t", true, {-3.5, 2, 1200.25, 0}},
        ShareableWindow{0, {}, {}, false, {}}}) {
    auto back = decodeWindow(*unpack(pack(encodeWindow(w))));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->windowId, w.windowId);
    EXPECT_EQ(back->bundleId, w.bundleId);
    EXPECT_EQ(back->title, w.title);
    EXPECT_EQ(back->onScreen, w.onScreen);
    EXPECT_EQ(back->frame, w.frame);
  }
}

TEST(WireValue, DecoderRefusesLooseShapes) {
  Identity ids;
  // Each row is a near miss of an accepted shape. One bad item must refuse the whole list around
  // it, rather than being dropped from it.
  const std::pair<const char*, json> rows[] = {
      {"object of two keys", json{{"e", 1}, {"p", {1, 2}}}},
      {"unknown key", json{{"x", 1}}},
      {"signed token", json{{"e", -1}}},
      {"point of one number", json{{"p", {1}}}},
      {"point of a string", json{{"p", {"1", 2}}}},
      {"size as object", json{{"s", {{"w", 1}}}}},
      {"other without text", json{{"o", 3}}},
      {"bad item inside a list", json::array({1, json{{"q", 1}}})},
      {"unsigned beyond int64", json(std::numeric_limits<std::uint64_t>::max())},
      {"binary", json::binary({1, 2})},
  };
  for (const auto& [name, j] : rows) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decodeValue(j, ids).has_value());
  }
  // A read is an error and a value, so an array of one is refused, as is an error of 2^40, which
  // 32 bits cannot hold.
  EXPECT_FALSE(decodeRead(json::array({0}), ids));
  EXPECT_FALSE(decodeRead(json::array({std::int64_t{1} << 40, nullptr}), ids));
  EXPECT_FALSE(decodeApp(json{{"pid", std::int64_t{1} << 40}, {"active", true}}));
  // The pid and the active flag are right here, so only the url, a number where text belongs, can
  // cause the refusal.
  EXPECT_FALSE(decodeApp(json{{"pid", 1}, {"active", true}, {"url", 3}}));
  EXPECT_FALSE(decodeWindow(json{{"id", 1}, {"on", true}, {"frame", {1, 2, 3}}}));
  // The frame has its four numbers this time; what is refused is 1 standing in for a boolean.
  EXPECT_FALSE(decodeWindow(json{{"id", 1}, {"on", 1}, {"frame", {1, 2, 3, 4}}}));
}

TEST(WireUnpack, RefusesMalformedAndTooDeepInput) {
  std::vector<std::uint8_t> good = pack(json{{"op", "hello"}});
  // Dropping the last byte leaves the string "hello" announced as five bytes with four present.
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> trailing = good;
  // 0xc0 is a complete MessagePack nil, so the input now holds two values where one is allowed.
  trailing.push_back(0xc0);
  // Gives `depth` one-item arrays around a nil, at one byte a level, so a small input can ask for
  // very deep recursion.
  auto nested = [](int depth) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(depth), 0x91);  // array of one
    v.push_back(0xc0);
    return v;
  };
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool accepted;
  };
  // The two length rows announce 4294967295 bytes or items and supply one, so the count cannot be
  // taken as the room to reserve. The nesting rows pin the limit from both sides: maxNesting is
  // read, one more is not. At a million levels, a reader that recursed before checking could
  // exhaust the stack.
  const Row rows[] = {
      {"well formed", good, true},
      {"empty", {}, false},
      {"truncated", truncated, false},
      {"trailing bytes", trailing, false},
      {"reserved byte", {0xc1}, false},
      {"string longer than the input", {0xdb, 0xff, 0xff, 0xff, 0xff, 'a'}, false},
      {"array claiming 4 billion items", {0xdd, 0xff, 0xff, 0xff, 0xff, 0xc0}, false},
      {"nested to the limit", nested(maxNesting), true},
      {"nested past the limit", nested(maxNesting + 1), false},
      {"nested a million deep", nested(1000000), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(unpack(row.bytes).has_value(), row.accepted);
  }
}

// Messages are read member by member, bytes copied whole: every outcome is
// the library's own for the whole message, cut or malformed ones included.
TEST(WireUnpack, MessagesWithBytesReadAsTheLibraryReads) {
  // The reference reading. The first flag demands that the whole input be used, so trailing bytes
  // fail; the second turns exceptions off, so a failure comes back as a discarded value, mapped
  // here to nullopt as unpack reports it.
  auto library = [](const std::vector<std::uint8_t>& bytes) -> std::optional<json> {
    json j = json::from_msgpack(bytes, true, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  };
  // 70000 bytes are more than a 16-bit length can state, so this member needs the 32-bit binary
  // header.
  std::vector<std::uint8_t> blob(70000);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
  const json rich{{"nodes", json::binary(blob)},
                  {"small", json::binary({1, 2, 3})},
                  {"kept", true},
                  {"list", {1, -2, 3.5, "四", nullptr, json::object({{"e", 7}})}},
                  {"n", std::uint64_t{1} << 40}};
  // A map of 17 members (map16), two of them the same key: the later one counts.
  std::vector<std::uint8_t> wide = {0xde, 0x00, 0x11};
  // The last round writes "k0" again with the byte 16, where the first wrote 0, so the result
  // shows which of the two was kept.
  for (int i = 0; i < 17; ++i) {
    const std::string key = i == 16 ? "k0" : "k" + std::to_string(i);
    // The short string header carries the length in its low five bits: "k3" gives 0xa2 and "k10"
    // gives 0xa3. It would not do for a key longer than 31 bytes.
    wide.push_back(static_cast<std::uint8_t>(0xa0 | key.size()));
    wide.insert(wide.end(), key.begin(), key.end());
    wide.insert(wide.end(), {0xc4, 0x01, static_cast<std::uint8_t>(i)});
  }
  // A map of two members: empty bytes under "z", and under "a" a nil inside maxNesting arrays. The
  // map is itself a level, so the whole is one level too deep.
  std::vector<std::uint8_t> nestedMember = {0x82, 0xa1, 'z', 0xc4, 0x00, 0xa1, 'a'};
  nestedMember.insert(nestedMember.end(), static_cast<std::size_t>(maxNesting), 0x91);
  nestedMember.push_back(0xc0);
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Valid and invalid messages are mixed because the test asks for agreement, not success. The map
  // that claims too much announces 0x00010000 = 65536 members with two bytes left to hold them.
  std::vector<Row> rows = {
      {"bytes among other members", pack(rich)},
      {"map16 with a repeated key", wide},
      {"a number as a key", {0x82, 0xa1, 'z', 0xc4, 0x00, 0x01, 0xc4, 0x01, 0x05}},
      {"trailing bytes", {0x81, 0xa1, 'a', 0xc4, 0x01, 0x05, 0xc0}},
      {"bin longer than the input", {0x81, 0xa1, 'a', 0xc6, 0xff, 0xff, 0xff, 0xff, 0x00}},
      {"a reserved byte in a member", {0x82, 0xa1, 'z', 0xc4, 0x00, 0xa1, 'a', 0x92, 0x01, 0xc1}},
      {"a map claiming more members than bytes", {0xdf, 0x00, 0x01, 0x00, 0x00, 0xc4, 0x00}},
      {"ext members",
       {0x83, 0xa1, 'z', 0xc4, 0x00, 0xa1, 'a', 0xd4, 0x01, 0x02, 0xa1, 'b', 0xc7, 0x01, 0x03,
        0x04}},
      {"not a map", pack(json::array({json::binary({1})}))},
  };
  // Cuts of the same message, from no bytes at all to all but the last, are added as rows of their
  // own.
  const std::vector<std::uint8_t> whole = pack(rich);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{9},
                          std::size_t{40}, whole.size() / 2, whole.size() - 1})
    rows.push_back({"cut short", std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut)});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + (" (" + std::to_string(row.bytes.size()) + " bytes)"));
    // Comparing the optionals covers both outcomes: the two must refuse together, or accept and
    // give equal values.
    EXPECT_EQ(unpack(row.bytes), library(row.bytes));
  }
  // Agreement alone would also hold if both readers refused, so the uncut message is checked
  // against its source too.
  EXPECT_EQ(*unpack(whole), rich);
  // Inside a member, nesting counts from the message's own level.
  EXPECT_FALSE(unpack(nestedMember).has_value());
  // Index 7 is the first array byte, after the seven bytes of map header, "z", empty bytes and
  // "a". Without it the map and the remaining arrays make exactly maxNesting levels.
  nestedMember.erase(nestedMember.begin() + 7);
  EXPECT_TRUE(unpack(nestedMember).has_value());
}

TEST(WireValue, ListsTooDeepToReadAreCutOnWriting) {
  AxValue v = AxNumber::whole(1);
  // Twice the depth that unpack accepts, so the bytes are readable only if encodeValue stopped
  // short. What stands at the cut is not checked, only that the result still decodes.
  for (int i = 0; i < 2 * maxNesting; ++i) v = AxList{v};
  Identity ids;
  std::optional<json> back = unpack(pack(encodeValue(v, ids)));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(decodeValue(*back, ids).has_value());
}

// Owns both ends of a connected stream, with -1 for an end that is closed or was never opened. The
// ends are non-blocking, so a read that finds nothing returns at once and the waiting is up to the
// frame code and its deadline. A test that closes b itself must set it to -1, or the destructor
// closes that number again, by then perhaps another descriptor.
struct SocketPair {
  int a = -1, b = -1;
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
    }
  }
  void closeA() {
    if (a >= 0) ::close(a);
    a = -1;
  }
  ~SocketPair() {
    closeA();
    if (b >= 0) ::close(b);
  }
};

// Counts ten seconds from the call, so it is called anew for each operation: long enough not to
// matter when things work, and an end to the wait when they do not.
Deadline soon() { return Clock::now() + std::chrono::seconds(10); }

TEST(WireFrame, FramesOfEverySizeArriveWhole) {
  SocketPair p;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{32767}, std::size_t{65531},
                           std::size_t{65536}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> sent(size);
    // Adding the size gives frames of different sizes different contents, and the odd step of 31
    // repeats only after 256 bytes, so shifted or missing bytes show.
    for (std::size_t i = 0; i < size; ++i) sent[i] = static_cast<std::uint8_t>(i * 31 + size);
    // A writer thread: big frames do not fit the socket buffer at once.
    std::thread writer([&] {
      EXPECT_EQ(writeFrame(p.a, FrameKind::bytes, sent, soon()), IoStatus::ok);
      // The small frame behind the big one shows that the reader stopped exactly at the first
      // frame's end; a byte too many or too few would spoil this header.
      EXPECT_EQ(writeFrame(p.a, FrameKind::message, std::vector<std::uint8_t>{9}, soon()),
                IoStatus::ok);
    });
    FrameReader reader(p.b);
    FrameKind kind{};
    std::vector<std::uint8_t> got;
    ASSERT_EQ(reader.read(kind, got, soon(), maxImageBytes), IoStatus::ok);
    EXPECT_EQ(kind, FrameKind::bytes);
    EXPECT_TRUE(got == sent);
    ASSERT_EQ(reader.read(kind, got, soon(), maxImageBytes), IoStatus::ok);
    EXPECT_EQ(kind, FrameKind::message);
    EXPECT_EQ(got, std::vector<std::uint8_t>{9});
    // Joined only after the reads: a writer of 3 MiB waits for the reader to make room, so joining
    // earlier would hold both up until the deadline.
    writer.join();
  }
}

TEST(WireFrame, APayloadGrowsAsItsBytesArriveNotAsItsHeaderAnnounces) {
  SocketPair p;
  // A header for the largest message, then a hundred bytes, then nothing.
  std::vector<std::uint8_t> bytes = {0xff, 0xff, 0xff, 0x03, 'M'};
  // A header is a length, lowest byte first, and a kind: ff ff ff 03 reads as 0x03ffffff =
  // 67108863 bytes, of which 100 follow.
  bytes.resize(bytes.size() + 100, 7);
  ASSERT_EQ(::write(p.a, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Closing the writing end turns the silence into an end of stream. The bytes already sent can
  // still be read, so the reader takes them and then finds the payload unfinished.
  p.closeA();
  FrameReader reader(p.b);
  FrameKind kind{};
  std::vector<std::uint8_t> got;
  EXPECT_EQ(reader.read(kind, got, soon(), maxMessageBytes), IoStatus::broken);
  EXPECT_LT(got.capacity(), std::size_t{1} << 20) << "room for what came, not for 64 MiB";

  // Room a caller reserved is read into in place.
  SocketPair q;
  std::vector<std::uint8_t> sent(std::size_t{2} << 20, 5);
  std::thread writer(
      [&] { EXPECT_EQ(writeFrame(q.a, FrameKind::bytes, sent, soon()), IoStatus::ok); });
  FrameReader inPlace(q.b);
  std::vector<std::uint8_t> pixels;
  pixels.reserve(sent.size());
  // Within reserved capacity a vector grows without moving, so the same address after the read
  // shows that the payload went into this room and not through a replacement buffer.
  const std::uint8_t* room = pixels.data();
  ASSERT_EQ(inPlace.read(kind, pixels, soon(), maxImageBytes), IoStatus::ok);
  writer.join();
  EXPECT_TRUE(pixels == sent);
  EXPECT_EQ(pixels.data(), room);
}

TEST(WireFrame, ReadersSharingABudgetHoldNoMoreThanItsBound) {
  // The bound is 307200 bytes and a frame 204800, so one frame fits and a second beside it, 409600
  // in all, does not.
  ByteBudget budget(300 << 10);
  SocketPair p, q, r;
  const std::vector<std::uint8_t> frame(200 << 10, 1);
  std::vector<std::thread> writers;
  for (int fd : {p.a, q.a, r.a})
    writers.emplace_back([&frame, fd] {  // the refused one ends when its reader goes
      // The result is not checked, since the writer to the refused reader may fail when its peer
      // closes.
      writeFrame(fd, FrameKind::message, frame, Clock::now() + std::chrono::seconds(10));
    });
  FrameKind kind{};
  std::vector<std::uint8_t> a, b, c;
  FrameReader first(p.b);
  first.setBudget(&budget);
  ASSERT_EQ(first.read(kind, a, soon(), maxMessageBytes), IoStatus::ok);
  EXPECT_TRUE(a == frame);
  EXPECT_EQ(budget.held(), frame.size()) << "held until the frame has been used";
  {
    FrameReader second(q.b);
    second.setBudget(&budget);
    EXPECT_EQ(second.read(kind, b, soon(), maxMessageBytes), IoStatus::overBudget);
    EXPECT_EQ(budget.held(), frame.size()) << "a refused frame keeps nothing";
  }
  ::close(q.b);
  // The close above lets the refused frame's writer end at once instead of waiting out its
  // deadline before the join; -1 keeps the destructor from closing the number again.
  q.b = -1;
  // Hands the first frame's bytes back to the budget. The third read below depends on it: with
  // 204800 still held, it would be refused like the second.
  first.done(a);
  EXPECT_EQ(budget.held(), 0u);
  FrameReader third(r.b);
  third.setBudget(&budget);
  ASSERT_EQ(third.read(kind, c, soon(), maxMessageBytes), IoStatus::ok);
  EXPECT_TRUE(c == frame);
  for (std::thread& w : writers) w.join();
}

TEST(WireFrame, BrokenStreamsAreTold) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool closeAfter;
    IoStatus expected;
  };
  // An end of stream counts as closed only where no byte of a frame has come; after that it is
  // broken. The oversized row announces 0x01000001 = 16777217 bytes against a limit of 1048576 and
  // must be refused from its header, as no payload follows and the stream stays open.
  const Row rows[] = {
      {"closed between frames", {}, true, IoStatus::closed},
      {"closed inside the header", {3, 0}, true, IoStatus::broken},
      {"closed inside the payload", {3, 0, 0, 0, 'M', 1}, true, IoStatus::broken},
      {"longer than the limit", {1, 0, 0, 1, 'M'}, false, IoStatus::tooLarge},
      {"unknown kind", {1, 0, 0, 0, 'Z', 0}, false, IoStatus::badKind},
      {"nothing arrives in time", {}, false, IoStatus::timedOut},
      {"half a frame arrives in time", {3, 0, 0, 0, 'M', 1}, false, IoStatus::timedOut},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SocketPair p;
    ASSERT_EQ(::write(p.a, row.bytes.data(), row.bytes.size()),
              static_cast<ssize_t>(row.bytes.size()));
    if (row.closeAfter) p.closeA();
    FrameReader reader(p.b);
    FrameKind kind{};
    std::vector<std::uint8_t> got;
    // What a row sends is in the socket before the read starts, so 20 ms is ample, and only the
    // rows that expect a timeout wait it out.
    EXPECT_EQ(reader.read(kind, got, Clock::now() + std::chrono::milliseconds(20), 1 << 20),
              row.expected);
  }
}

TEST(WireFrame, WritingToAGonePeerFailsWithoutASignal) {
  SocketPair p;
  ::close(p.b);
  p.b = -1;
  // Writing to a stream whose peer has closed raises SIGPIPE by default, which would end the whole
  // test program. Getting a status back at all is therefore half of what is tested.
  EXPECT_EQ(writeFrame(p.a, FrameKind::message, std::vector<std::uint8_t>(10), soon()),
            IoStatus::broken);
}

}  // namespace
}  // namespace dunlin::wire
