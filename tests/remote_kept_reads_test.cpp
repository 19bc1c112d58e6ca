// Tree reads the simulator keeps between runs: a read that pauses after every
// conversation entry sends its frames and what it met once, not with every
// run, and reads exactly what a read that sends them each time reads; a
// server that lost the read is sent the whole cursor again. Entry action
// names asked within the runs read as those a client asks after the runs of
// a server from before them.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "backends/no_desktop.h"
#include "backends/wire_subtree.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "seam/platform_wrapper.h"
#include "sim/desktop.h"
#include "sim/server_dispatch.h"
#include "support/reading_scene.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

// The client's handles are the server's tokens, as the remote backend's are.
class Tokens final : public wire::ElementCodec {
 public:
  std::uint64_t toWire(const Element& el) override { return el.token(); }
  Element fromWire(std::uint64_t token) override { return Element(token); }
};

constexpr std::uint64_t runKey = 0x5eed0000;

// A served workbench with a long list, and the read of its window's tree
// that an inspection makes: a pause after each conversation entry.
struct Far {
  std::unique_ptr<sim::Desktop> desk;
  sim::Served served;
  Tokens tokens;
  SubtreeQuery query;
  std::vector<json> requests;

  explicit Far(const json& scene = readingScene({}, {}, 300))
      : desk(sim::Desktop::fromScene(scene, sim::ClockKind::virtual_)),
        served(*desk, nullptr, runKey) {
    query.names = {"AXTitle", "AXValue"};
    query.max = 40;
    query.pauses = {{"AXGroup", "AXTitle"}};
  }

  SubtreeCursor cursor() {
    std::optional<App> app = appElement(*desk);
    const Element win = windows(*desk, app->el).all.front().el;
    std::vector<Element> children;
    for (const Element& c : elementsOf(desk->copyAttribute(win, "AXChildren")))
      children.push_back(Element(served.elements.toWire(c)));
    return SubtreeCursor(Element(served.elements.toWire(win)), 0, std::move(children));
  }

  json last;  // the last reply

  json call(const json& request) {
    requests.push_back(request);
    last = sim::dispatch(served, json::from_msgpack(json::to_msgpack(request))).message;
    return last;
  }

  // One run as the remote backend asks for it.
  std::vector<SubtreeNode> run(SubtreeCursor& c) {
    json reply = call(wire::encodeSubtreeRequest(c, query, tokens));
    if (c.far.kept && reply.contains("unknownRead")) {
      c.far.kept = false;
      reply = call(wire::encodeSubtreeRequest(c, query, tokens));
    }
    auto nodes = wire::takeSubtreeReply(reply, c, query, tokens);
    return nodes ? std::move(*nodes) : std::vector<SubtreeNode>{};
  }

  // The whole read, `between` called before each run after the first.
  json readAll(std::uint64_t name, const std::function<void(int)>& between = {}) {
    SubtreeCursor c = cursor();
    c.far.read = name;
    json out = json::array();
    for (int k = 0; !c.done(); ++k) {
      if (k > 0 && between) between(k);
      const std::vector<SubtreeNode> nodes = run(c);
      if (nodes.empty()) {
        EXPECT_FALSE(last.contains("fault")) << last.dump();
        break;  // the rest was met already
      }
      for (const SubtreeNode& n : nodes) {
        json reads = json::array();
        for (const AxRead& r : n.reads) reads.push_back(wire::encodeRead(r, tokens));
        out.push_back({n.el.token(), std::move(reads)});
      }
    }
    return out;
  }
};

// Tokens a request sends of the cursor: frames and what was met.
std::size_t tokensSent(const json& request) {
  std::size_t n = 0;
  if (request.contains("frames"))
    for (const json& f : request["frames"]) n += f[1].size();
  if (request.contains("met")) n += request["met"].get_binary().size() / 8;
  return n;
}

TEST(KeptReads, ALongListIsReadAsWholeCursorsReadItSendingEachTokenOnce) {
  Far whole;
  const json expected = whole.readAll(0);
  std::size_t wholeSent = 0;
  for (const json& r : whole.requests) wholeSent += tokensSent(r);

  struct Row {
    const char* name;
    std::function<void(Far&, int)> between;
    std::size_t resent;  // full requests beyond the first
    std::size_t held;    // reads the server holds at the end
  };
  const Row rows[] = {
      {"kept all through", nullptr, 0, 0},
      {"the server forgets the read half-way",
       [](Far& f, int k) {
         if (k == 100) f.served.reads.drop(9);
       },
       1, 0},
      {"the server holds too many other reads",
       [](Far& f, int k) {
         if (k != 50) return;
         for (std::uint64_t other = 100; other < 100 + sim::KeptReads::capacity; ++other)
           f.served.reads.keep(other, 0, SubtreeCursor(Element(1), 0, {Element(2)}));
       },
       1, sim::KeptReads::capacity - 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Far kept;
    const json got = kept.readAll(
        9, row.between ? [&](int k) { row.between(kept, k); } : std::function<void(int)>{});
    ASSERT_EQ(got, expected);
    std::size_t sent = 0, full = 0;
    for (const json& r : kept.requests) {
      sent += tokensSent(r);
      if (!r.contains("resume")) ++full;
    }
    EXPECT_EQ(full, 1 + row.resent);
    // Linear: the first cursor and one resent at most, against the square of the list.
    EXPECT_LE(sent, (1 + row.resent) * (expected.size() + 16)) << sent;
    EXPECT_GT(wholeSent, 20 * sent) << wholeSent << " against " << sent;
    EXPECT_EQ(kept.served.reads.size(), row.held) << "a finished read is still held";
  }
  EXPECT_EQ(whole.served.reads.size(), 0u) << "an unnamed read was kept";
}

TEST(KeptReads, AResumeTheServerCannotFollowIsAnsweredUnknownAndForgotten) {
  Far f;
  SubtreeCursor c = f.cursor();
  c.far.read = 4;
  ASSERT_FALSE(f.run(c).empty());
  ASSERT_TRUE(c.far.kept);
  json resume = wire::encodeSubtreeRequest(c, f.query, f.tokens);
  ASSERT_EQ(resume.value("resume", false), true);

  json off = resume;
  off["taken"] = c.taken() + 1;  // out of step with what the server gave
  EXPECT_EQ(f.call(off), json({{"unknownRead", true}}));
  EXPECT_EQ(f.call(resume), json({{"unknownRead", true}})) << "a read once out of step is given up";
  json other = resume;
  other["read"] = 5;
  EXPECT_EQ(f.call(other), json({{"unknownRead", true}}));
  EXPECT_EQ(f.served.reads.size(), 0u);
}

TEST(KeptReads, AReplyThatDoesNotSayKeptLeavesTheClientSendingWholeCursors) {
  // A server from before kept reads answers without "kept"; so does one that
  // ended the read. The next request then carries frames and met again.
  Far f;
  SubtreeCursor c = f.cursor();
  c.far.read = 6;
  json reply = f.call(wire::encodeSubtreeRequest(c, f.query, f.tokens));
  ASSERT_EQ(reply.value("kept", false), true);
  reply.erase("kept");
  ASSERT_TRUE(wire::takeSubtreeReply(reply, c, f.query, f.tokens));
  EXPECT_FALSE(c.far.kept);
  const json next = wire::encodeSubtreeRequest(c, f.query, f.tokens);
  EXPECT_FALSE(next.contains("resume"));
  EXPECT_TRUE(next.contains("frames"));
  EXPECT_TRUE(next.contains("met"));
}

// The client's own asking of action names, through the same server.
class AsksFar final : public PlatformWrapper {
 public:
  AsksFar(Platform& none, Far& far) : PlatformWrapper(none), far_(far) {}
  AxActions copyActionNames(const Element& el) override {
    const json reply = far_.call({{"op", "copyActionNames"}, {"el", el.token()}});
    return {reply.at("err").get<std::int32_t>(), reply.at("names").get<std::vector<std::string>>()};
  }

 private:
  Far& far_;
};

TEST(KeptReads, EntryNamesAreAskedInTheRunOrAfterItByTheClientOfAServerFromBefore) {
  // The inspection's read: entries named by their box, with latency and
  // failures that make every call count in the workbench's clock.
  struct Side {
    json nodes = json::array();
    std::size_t runs = 0, asked = 0;
    double clock = 0;
  };
  auto read = [](bool before) {
    Far f(
        readingScene({}, {{"ax", {{"latencyMs", 1}, {"cannotComplete", 0.05}, {"seed", 5}}}}, 60));
    f.query.names = {"AXPosition", "AXSize", "AXValue", "AXTitle"};
    f.query.pauses.clear();
    f.query.actions =
        SubtreeActions{"AXGroup", "AXTitle", "AXPosition", "AXSize", 180, 320, 36, 90, 2};
    std::unique_ptr<Platform> none = makeNoDesktop();
    AsksFar client(*none, f);
    SubtreeCursor c = f.cursor();
    c.far.read = 3;
    Side out;
    while (!c.done()) {
      json request = wire::encodeSubtreeRequest(c, f.query, f.tokens);
      if (before) request.erase("actions");  // what a server from before never reads
      json reply = f.call(request);
      EXPECT_FALSE(reply.contains("fault")) << reply.dump();
      EXPECT_EQ(reply.contains("actions"), !before);
      auto nodes = wire::takeSubtreeReply(reply, c, f.query, f.tokens);
      if (!nodes || nodes->empty()) break;
      ++out.runs;
      for (SubtreeNode& n : *nodes) {
        const bool had = n.actions.has_value();
        readActions(client, f.query, n);
        if (!had && n.actions) ++out.asked;
        json reads = json::array();
        for (const AxRead& r : n.reads) reads.push_back(wire::encodeRead(r, f.tokens));
        json names = nullptr;
        if (n.actions) names = {n.actions->err, n.actions->names};
        out.nodes.push_back({n.el.token(), std::move(reads), std::move(names)});
      }
    }
    out.clock = f.desk->now();
    return out;
  };
  Side now = read(false), before = read(true);
  // The server names elements as it first meets them, which differs with
  // where runs end: compared by the order first seen.
  for (Side* side : {&now, &before}) {
    std::map<std::uint64_t, std::size_t> seen;
    auto name = [&](std::uint64_t t) { return seen.emplace(t, seen.size()).first->second; };
    std::function<void(json&)> rename = [&](json& j) {
      if (j.is_object() && j.contains("e") && j["e"].is_number_unsigned()) {
        j["e"] = name(j["e"].get<std::uint64_t>());
      } else if (j.is_array() || j.is_object()) {
        for (json& item : j) rename(item);
      }
    };
    for (json& n : side->nodes) {
      n[0] = name(n[0].get<std::uint64_t>());
      rename(n[1]);
    }
  }
  ASSERT_EQ(now.nodes.size(), before.nodes.size());
  for (std::size_t i = 0; i < now.nodes.size(); ++i)
    ASSERT_EQ(now.nodes[i], before.nodes[i]) << "node " << i;
  EXPECT_EQ(now.clock, before.clock);
  std::size_t named = 0;
  for (const json& n : now.nodes) named += !n[2].is_null();
  EXPECT_GT(named, 40u) << "the names of the entries read whole";
  EXPECT_EQ(now.asked, 0u) << "this server asks them all in its runs";
  EXPECT_EQ(before.asked, named) << "the client asks them after a server from before";
  EXPECT_GT(before.runs, named) << "a server from before ends a run at every entry";
  EXPECT_LT(now.runs * 5, before.runs) << now.runs << " runs against " << before.runs;
}

}  // namespace
}  // namespace dunlin::testing
