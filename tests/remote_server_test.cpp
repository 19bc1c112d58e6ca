// The simulator's socket server against a raw client: whatever arrives, it
// answers or hangs up, and keeps serving.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "backends/remote.h"
#include "backends/wire_codec.h"
#include "backends/wire_frame.h"
#include "remote_test_util.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;
using namespace dunlin::wire;

// Owns the connection and closes it at the end. fd must stay declared before reader, which is
// built from it. The socket does not block, so waiting is left to the frame functions and their
// deadlines.
struct RawClient {
  int fd;
  FrameReader reader;
  explicit RawClient(const std::string& path) : fd(connectUnix(path, SOCK_NONBLOCK)), reader(fd) {}
  ~RawClient() {
    if (fd >= 0) ::close(fd);
  }
  Deadline soon() { return Clock::now() + std::chrono::seconds(10); }
  // One send without a retry, meant for the few bytes of a hand-made frame. MSG_NOSIGNAL turns a
  // closed peer into an error instead of a SIGPIPE that would end the test program.
  void sendRaw(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void send(const std::vector<std::uint8_t>& payload, FrameKind kind = FrameKind::message) {
    ASSERT_EQ(writeFrame(fd, kind, payload, soon()), IoStatus::ok);
  }
  // The next reply, or nullopt when the server hung up.
  std::optional<json> reply() {
    FrameKind kind{};
    std::vector<std::uint8_t> payload;
    // A time-out gives nullopt too, so a test that gets no reply here cannot tell silence from a
    // hang-up; hungUp() can.
    if (reader.read(kind, payload, soon(), maxImageBytes) != IoStatus::ok) return std::nullopt;
    EXPECT_EQ(kind, FrameKind::message);
    return unpack(payload);
  }
  // Pairs the request with the next frame that arrives, so earlier replies must have been read
  // before.
  std::optional<json> ask(const json& request) {
    send(pack(request));
    return reply();
  }
  // A frame or a time-out counts as "not hung up", and a frame read here is lost. broken counts as
  // hung up because a peer that closes with unread input may reset the connection instead of
  // ending it.
  bool hungUp() {
    FrameKind kind{};
    std::vector<std::uint8_t> payload;
    IoStatus s = reader.read(kind, payload, soon(), maxImageBytes);
    return s == IoStatus::closed || s == IoStatus::broken;
  }
};

// serving uses desktop and path, so it is declared after them and is destroyed before them. Its
// handler passes control requests on to the fake desktop.
class ServerTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("desktop.sock");
  FakeDesktop desktop;
  Serving serving{desktop, path, [this](const json& r) { return desktop.control(r); }};

  // Opens a connection of its own, so it shows that the server still accepts and answers whatever
  // became of earlier ones.
  void expectServing() {
    RawClient c(path);
    auto hello = c.ask({{"op", "hello"}, {"proto", 1}});
    ASSERT_TRUE(hello);
    EXPECT_EQ((*hello)["proto"], 1);
  }
};

TEST_F(ServerTest, MalformedRequestsGetAFaultAndTheConnectionStaysUsable) {
  RawClient c(path);
  struct Row {
    const char* name;
    std::vector<std::uint8_t> payload;
    FrameKind kind;
  };
  // A well-formed tree read with `patch` merged into it.
  auto treeRead = [](const json& patch) {
    json request = {{"op", "copySubtree"},
                    {"names", json::array()},
                    {"max", 40},
                    {"notEntered", json::array()},
                    {"pauses", json::array()},
                    {"elements", 10},
                    {"bytes", 1000},
                    {"ms", 10},
                    {"frames", json::array()},
                    {"met", json::binary({})}};
    // In a merge patch null removes a key and an array replaces the old one whole. The row without
    // bounds uses the first to drop elements, bytes and ms.
    request.merge_patch(patch);
    return pack(request);
  };
  // Most rows are right but for the point they name: 70000 does not fit in 16 bits, and seven
  // bytes of met are too few for one 64-bit token. Rows that test the action names rule supply the
  // pause it needs, so that the rule itself is what gets refused; the row about the pause leaves
  // it out.
  const Row rows[] = {
      {"empty payload", {}, FrameKind::message},
      {"not MessagePack", {0xc1, 0x00}, FrameKind::message},
      {"MessagePack but not a map", pack(json::array({1, 2})), FrameKind::message},
      {"a map without op", pack(json{{"el", 1}}), FrameKind::message},
      {"op not a string", pack(json{{"op", 3}}), FrameKind::message},
      {"unknown op", pack(json{{"op", "format-disk"}}), FrameKind::message},
      {"token as a string", pack(json{{"op", "copyAttribute"}, {"el", "1"}, {"name", "AXRole"}}),
       FrameKind::message},
      {"no attribute name", pack(json{{"op", "copyAttribute"}, {"el", 1}}), FrameKind::message},
      {"names not all strings",
       pack(json{{"op", "copyAttributes"}, {"el", 1}, {"names", {"AXRole", 2}}}),
       FrameKind::message},
      {"key code beyond 16 bits",
       pack(json{{"op", "postKeyEvent"}, {"pid", 1}, {"code", 70000}, {"down", true}}),
       FrameKind::message},
      {"negative flags",
       pack(json{{"op", "postKeyEvent"}, {"pid", 1}, {"code", 36}, {"down", true}, {"flags", -1}}),
       FrameKind::message},
      {"value of no known shape",
       pack(json{{"op", "setAttribute"}, {"el", 1}, {"name", "AXValue"}, {"value", {{"q", 1}}}}),
       FrameKind::message},
      {"window without a frame",
       pack(json{{"op", "captureWindow"},
                 {"window", {{"id", 7}, {"on", true}}},
                 {"width", 1},
                 {"height", 1}}),
       FrameKind::message},
      {"sleep of negative time", pack(json{{"op", "sleepMicros"}, {"micros", -5}}),
       FrameKind::message},
      {"a tree read without its bounds",
       treeRead(
           {{"elements", nullptr}, {"bytes", nullptr}, {"ms", nullptr}, {"met", json::array()}}),
       FrameKind::message},
      {"a tree read whose frame is not [depth, tokens]",
       treeRead({{"frames", json::array({json::array({0, json::array({1, "2"})})})}}),
       FrameKind::message},
      {"a tree read with a pause of one string",
       treeRead({{"pauses", json::array({json::array({"AXGroup"})})}}), FrameKind::message},
      {"a tree read whose met tokens are cut short",
       treeRead({{"met", json::binary({1, 0, 0, 0, 0, 0, 0})}}), FrameKind::message},
      {"a tree read named 0", treeRead({{"read", 0}, {"taken", 0}}), FrameKind::message},
      {"a named tree read without its count", treeRead({{"read", 5}}), FrameKind::message},
      {"a tree read resumed with a string",
       treeRead({{"read", 5}, {"taken", 0}, {"resume", "yes"}}), FrameKind::message},
      {"a tree read whose action names rule is short",
       treeRead({{"pauses", json::array({json::array({"AXGroup", "AXTitle"})})},
                 {"actions", json::array({"AXGroup", "AXTitle", "AXPosition", "AXSize", 180})}}),
       FrameKind::message},
      {"a tree read whose action names rule has a text for a bound",
       treeRead({{"pauses", json::array({json::array({"AXGroup", "AXTitle"})})},
                 {"actions", json::array({"AXGroup", "AXTitle", "AXPosition", "AXSize", 180, "320",
                                          36, 90, 2})}}),
       FrameKind::message},
      {"a tree read whose action names rule asks again without end",
       treeRead({{"pauses", json::array({json::array({"AXGroup", "AXTitle"})})},
                 {"actions", json::array({"AXGroup", "AXTitle", "AXPosition", "AXSize", 180, 320,
                                          36, 90, 1000000})}}),
       FrameKind::message},
      {"a tree read whose action names rule lacks its stand-in pause",
       treeRead({{"actions", json::array({"AXGroup", "AXTitle", "AXPosition", "AXSize", 180, 320,
                                          36, 90, 2})}}),
       FrameKind::message},
      {"a bytes frame", {1, 2, 3}, FrameKind::bytes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    c.send(row.payload, row.kind);
    auto reply = c.reply();
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->contains("fault")) << reply->dump();
    EXPECT_TRUE((*reply)["fault"].is_string());
    // A hello on the same connection shows that the server read the bad frame to its end and is
    // still in step with the stream.
    auto hello = c.ask({{"op", "hello"}, {"proto", 1}});
    ASSERT_TRUE(hello);
    EXPECT_EQ((*hello)["proto"], 1);
  }
  EXPECT_EQ(desktop.events(), json::array()) << "a refused request reached the desktop";
}

TEST_F(ServerTest, AFrameTooLargeToSkipIsAnsweredThenClosed) {
  {
    RawClient c(path);
    // The length is 4294967295 and no payload follows, so the refusal has to come from the header
    // alone.
    c.sendRaw({0xff, 0xff, 0xff, 0xff, 'M'});
    auto reply = c.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["fault"], "frame too large");
    EXPECT_TRUE(c.hungUp());
  }
  {
    RawClient c(path);
    // Here the length is a harmless 1 and its byte is present; the kind 'X' is what ends the
    // connection.
    c.sendRaw({1, 0, 0, 0, 'X', 0});
    auto reply = c.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["fault"], "unknown frame kind");
    EXPECT_TRUE(c.hungUp());
  }
  expectServing();
}

TEST_F(ServerTest, PeersThatVanishMidRequestLeaveTheServerRunning) {
  {
    RawClient c(path);  // half a header
    // Two of the five header bytes.
    c.sendRaw({10, 0});
  }
  {
    RawClient c(path);  // a header and part of its payload
    // The header promises 100 bytes and two arrive, so the server is left waiting in the middle of
    // a payload.
    c.sendRaw({100, 0, 0, 0, 'M', 0x81, 0xa2});
  }
  {
    // Gone while its capture is being made: the reply has nobody to go to.
    desktop.captureGate.close();
    RawClient c(path);
    // The loop after this waits until the capture is inside the desktop. Without it the client
    // could be gone before the server had taken up the request, and the case would not be tested.
    c.send(pack(json{{"op", "captureWindow"},
                     {"window", encodeWindow({7, {}, {}, true, {0, 0, 600, 400}})},
                     {"width", 1200},
                     {"height", 800}}));
    while (desktop.captureGate.waiting() == 0) std::this_thread::yield();
  }
  // Opened after the block has closed the client's socket, so the finished capture meets a peer
  // that is gone.
  desktop.captureGate.open();
  expectServing();
  // Every connection ends on its own once its peer is gone.
  while (serving.server->connections() > 0) std::this_thread::yield();
}

TEST_F(ServerTest, RepliesCarryTheDesktopsAnswers) {
  RawClient c(path);
  auto app = c.ask({{"op", "applicationElement"}, {"pid", FakeDesktop::pid}});
  ASSERT_TRUE(app);
  // Checked before the conversion below, since a token is an unsigned 64-bit number.
  ASSERT_TRUE((*app)["v"].is_number_unsigned());
  std::uint64_t token = (*app)["v"];
  EXPECT_NE(token, std::uint64_t{FakeDesktop::app}) << "tokens carry the run's tag";
  auto role = c.ask({{"op", "copyAttribute"}, {"el", token}, {"name", "AXRole"}});
  ASSERT_TRUE(role);
  // The pair is the error code and the value; 0 is success.
  EXPECT_EQ((*role)["r"], json::array({0, "AXApplication"}));

  // Adding 1000 gives a number that the server has not handed out in this test.
  auto missing = c.ask({{"op", "copyAttribute"}, {"el", token + 1000}, {"name", "AXRole"}});
  ASSERT_TRUE(missing);
  EXPECT_EQ((*missing)["r"], json::array({axerr::invalidElement, nullptr}))
      << "an unknown token names no element";

  auto none = c.ask({{"op", "frontmostBundleId"}});
  ASSERT_TRUE(none);
  EXPECT_EQ((*none)["v"], FakeDesktop::bundleId);
  // The outer op addresses the server, the inner request goes to the control handler, and its
  // answer comes back whole under "v".
  auto control = c.ask({{"op", "control"}, {"request", {{"op", "events"}}}});
  ASSERT_TRUE(control);
  EXPECT_EQ((*control)["v"], json({{"ok", true}, {"events", json::array()}}));
}

TEST_F(ServerTest, CapturesTooLargeForTheSocketAreRefusedUnmade) {
  RawClient c(path);
  desktop.captureGate.close();  // reaching the desktop would hang the test
  // 100000 by 100000 pixels at four bytes each would be 40 GB. The refusal comes as the capture's
  // own "error", not as a "fault" in the request.
  auto reply = c.ask({{"op", "captureWindow"},
                      {"window", encodeWindow({7, {}, {}, true, {0, 0, 1, 1}})},
                      {"width", 100000},
                      {"height", 100000}});
  // Opened before the assertions, which may leave the test early, so that no capture stays held at
  // the gate.
  desktop.captureGate.open();
  ASSERT_TRUE(reply);
  ASSERT_TRUE((*reply)["error"].is_string());
  EXPECT_NE((*reply)["error"].get<std::string>().find("exceeds"), std::string::npos);
}

TEST_F(ServerTest, ConnectionsBeyondTheBoundAreTurnedAway) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (std::size_t i = 0; i < sim::Server::maxConnections; ++i) {
    clients.push_back(std::make_unique<RawClient>(path));
    // Waiting for the answer makes sure that this connection is accepted and counted before the
    // next one is opened.
    ASSERT_TRUE(clients.back()->ask({{"op", "hello"}, {"proto", 1}}));
  }
  RawClient extra(path);
  // Nothing was sent on this connection: the server speaks first and gives its reason unasked.
  auto reply = extra.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["fault"], "too many connections");
  // A client of the library sees the refusal as such, not as "nothing there".
  ControlResult control = remoteControl(path, {{"op", "now"}});
  EXPECT_FALSE(control.reply);
  EXPECT_NE(control.error.find("refused the connection: too many connections"), std::string::npos)
      << control.error;
  // Frees one place. The server notices the closed peer in its own time, so the count has to fall
  // before a new client can expect to be let in.
  clients.pop_back();
  while (serving.server->connections() >= sim::Server::maxConnections) std::this_thread::yield();
  expectServing();
}

TEST(ServerIdle, AConnectionThatSendsNothingIsClosedAndItsPlaceFreed) {
  TempDir dir;
  const std::string path = dir.file("desktop.sock");
  FakeDesktop desktop;
  // No control handler, and an idle limit of 200 ms in place of the default, so the test need not
  // wait long.
  Serving serving{desktop, path, nullptr, std::chrono::milliseconds(200)};
  RawClient idle(path);
  // The exchange proves that the connection was served, so the hang-up below is due to idleness
  // and not to a refusal.
  ASSERT_TRUE(idle.ask({{"op", "hello"}, {"proto", 1}}));
  EXPECT_TRUE(idle.hungUp()) << "closed once idle for the limit";
  while (serving.server->connections() > 0) std::this_thread::yield();
  RawClient next(path);  // and the server still answers
  auto hello = next.ask({{"op", "hello"}, {"proto", 1}});
  ASSERT_TRUE(hello);
  EXPECT_EQ((*hello)["proto"], 1);
}

// Whether `holds` comes true within ten seconds.
template <class F>
bool within10s(F holds) {
  for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A last look after the deadline, for a condition that came true during the final sleep.
  return holds();
}

// Sends all of `bytes`, waiting for room in the socket; false when the peer
// hung up first.
bool sendAll(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
    if (sent > 0) {
      bytes += sent;
      n -= static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EAGAIN) {
      // The client's socket does not block, so a full buffer gives EAGAIN; waiting for room avoids
      // a busy loop. The rest is then sent from where the last send stopped.
      waitReady(fd, true, Clock::now() + std::chrono::seconds(10));
    } else {
      return false;
    }
  }
  return true;
}

TEST(ServerIdle, AClientThatTakesNoReplyIsClosedAndItsPlaceFreed) {
  TempDir dir;
  const std::string path = dir.file("desktop.sock");
  FakeDesktop desktop;
  Serving serving{desktop, path, nullptr, std::chrono::milliseconds(300)};
  {
    // Asks for more pixels than the socket holds, and reads none of them.
    RawClient stuck(path);
    // 2400 by 1600 pixels at four bytes each are 15360000 bytes, so the server's write stops
    // partway once the socket's buffer is full.
    stuck.send(pack(json{{"op", "captureWindow"},
                         {"window", encodeWindow({7, {}, {}, true, {0, 0, 1200, 800}})},
                         {"width", 2400},
                         {"height", 1600}}));
    // The client is still open here, so the count can reach zero only if the server closes the
    // connection itself.
    EXPECT_TRUE(within10s([&] { return serving.server->connections() == 0; }))
        << "the reply's write waits no longer than the idle limit";
  }
  RawClient next(path);
  auto hello = next.ask({{"op", "hello"}, {"proto", 1}});
  ASSERT_TRUE(hello);
  EXPECT_EQ((*hello)["proto"], 1);
}

TEST(ServerBudget, RequestsHoldOnlyTheBytesThatArrivedAndNoMoreThanTheBound) {
  TempDir dir;
  const std::string path = dir.file("desktop.sock");
  FakeDesktop desktop;
  // The last argument bounds the request bytes held at one time, here to 1 MiB or 1048576 bytes.
  Serving serving{desktop, path, nullptr, sim::Server::defaultIdleLimit, std::size_t{1} << 20};

  // Headers announcing the largest request, and nothing after them.
  std::vector<std::unique_ptr<RawClient>> announcers;
  for (int i = 0; i < 60; ++i) {
    announcers.push_back(std::make_unique<RawClient>(path));
    // The length is 0x03ffffff, or 67108863 bytes. Sixty of these would come to about 4 GB if the
    // server reserved what a header announces.
    announcers.back()->sendRaw({0xff, 0xff, 0xff, 0x03, 'M'});
  }
  RawClient probe(path);
  ASSERT_TRUE(probe.ask({{"op", "hello"}, {"proto", 1}})) << "a header alone holds nothing";
  EXPECT_EQ(serving.server->bytesInFlight(), 0u);
  // Closes the announcers, so that what is counted from here on belongs to the large requests.
  announcers.clear();

  // One large request on its way holds what has arrived of it; a second
  // that would pass the bound is refused in words; the first then completes.
  const std::vector<std::uint8_t> big =
      pack(json{{"op", "hello"}, {"proto", 1}, {"pad", std::string(900'000, 'x')}});
  std::vector<std::uint8_t> framed(frameHeaderBytes + big.size());
  // Builds the header by hand: the length low byte first, then the kind. A length of 900000, for
  // example, would be a0 bb 0d 00.
  for (int i = 0; i < 4; ++i) framed[i] = static_cast<std::uint8_t>(big.size() >> (8 * i));
  framed[4] = 'M';
  std::memcpy(framed.data() + frameHeaderBytes, big.data(), big.size());
  // Enough to hold most of the bound while the first request is still incomplete. Only about
  // 248000 bytes are then left for anyone else.
  const std::size_t part = 800'000;
  RawClient first(path);
  ASSERT_TRUE(sendAll(first.fd, framed.data(), part));
  // The second client must not start before the first one's bytes are counted, or the wrong one
  // might be refused. Asking for 700000 leaves some slack for bytes that are sent but not yet
  // taken in.
  ASSERT_TRUE(within10s([&] { return serving.server->bytesInFlight() >= 700'000; }));
  {
    RawClient second(path);
    // Hung up on before it has sent it all.
    std::thread writer([&] { sendAll(second.fd, framed.data(), framed.size()); });
    // Read while the writer may still be sending, since the refusal comes before the whole request
    // is in. The hang-up then makes sendAll return false and ends the writer.
    auto refused = second.reply();
    // Joined before the assertion, because leaving the block with a running thread would end the
    // program.
    writer.join();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["fault"], "too many request bytes in flight at once");
    EXPECT_TRUE(second.hungUp());
  }
  // The first client was only waiting, not refused: the remaining bytes complete its request and
  // it gets a normal answer.
  ASSERT_TRUE(sendAll(first.fd, framed.data() + part, framed.size() - part));
  auto hello = first.reply();
  ASSERT_TRUE(hello);
  EXPECT_EQ((*hello)["proto"], 1);
  // The bytes are given back once the request is done, so the count returns to zero even though
  // the connection is still open.
  EXPECT_TRUE(within10s([&] { return serving.server->bytesInFlight() == 0; }));
}

TEST(ServerReplies, AReplyLargerThanTheSocketCarriesIsRefusedInWordsAndTheLinkGoesOn) {
  TempDir dir;
  const std::string path = dir.file("desktop.sock");
  FakeDesktop desktop;
  // The text alone is as long as the largest message, so the reply with its keys around it is
  // certain to exceed the limit.
  const std::string huge(maxMessageBytes, 'x');
  Serving serving{desktop, path, [&](const json& r) {
                    return r.value("op", "") == "huge" ? json{{"ok", true}, {"blob", huge}}
                                                       : json{{"ok", true}};
                  }};
  // The control channel's own refusal: "ctl" exits 1 with the reason, not 3.
  ControlResult control = remoteControl(path, {{"op", "huge"}});
  ASSERT_TRUE(control.reply) << control.error;
  // The refusal is itself a well-formed reply with ok set to false, so control.reply is filled and
  // control.error is not the place to look.
  EXPECT_EQ((*control.reply)["ok"], false);
  EXPECT_NE((*control.reply)["error"].get<std::string>().find("larger than the socket's limit"),
            std::string::npos);
  RawClient c(path);
  auto refused = c.ask({{"op", "control"}, {"request", {{"op", "huge"}}}});
  ASSERT_TRUE(refused);
  // A small reply after the refused one shows that nothing of the large one was left in the
  // stream.
  auto next = c.ask({{"op", "control"}, {"request", {{"op", "small"}}}});
  ASSERT_TRUE(next) << "the same connection answers on";
  EXPECT_EQ((*next)["v"], json({{"ok", true}}));
}

TEST_F(ServerTest, StoppingHangsUpAtOnceAndWaitsForCallsInsideTheDesktop) {
  RawClient idle(path);
  // Makes sure that the connection is being served before the server is told to stop.
  ASSERT_TRUE(idle.ask({{"op", "hello"}, {"proto", 1}}));
  desktop.captureGate.close();
  RawClient capturing(path);
  capturing.send(pack(json{{"op", "captureWindow"},
                           {"window", encodeWindow({7, {}, {}, true, {0, 0, 10, 10}})},
                           {"width", 0},
                           {"height", 0}}));  // no pixels follow the reply
  while (desktop.captureGate.waiting() == 0) std::this_thread::yield();
  // stop() runs in its own thread because it does not return while the capture is held at the
  // gate.
  std::thread stopper([&] { serving.server->stop(); });
  EXPECT_TRUE(idle.hungUp()) << "an idle connection ends while a capture is still inside";
  // Must come before the join: the stopper waits for the capture, and the capture waits for this
  // gate.
  desktop.captureGate.open();
  stopper.join();
  // Its reply may have gone out before the hang-up reached its connection.
  if (capturing.reply()) {
    EXPECT_TRUE(capturing.hungUp());
  }
  // The server has already been stopped by the thread above, so stopping it once more through
  // serving must do no harm.
  serving.stop();
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file is removed";
}

TEST(ServerSocket, ProcessesOfAnotherUserAreNotServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  // Lets the other user reach the socket through the directory, so that a failure to connect
  // cannot pass for a refusal by the server.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  std::string path = dir.file("desktop.sock");
  FakeDesktop desktop;
  Serving serving(desktop, path);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // only the peer check stands in the way now
  // The child leaves through _exit, so it does not run the destructors copied from the parent,
  // which would clean up files the parent still uses.
  pid_t child = ::fork();
  if (child == 0) {
    // The exit codes tell the parent what happened: 3 the user could not be changed, 4 no
    // connection, 5 the server did not hang up, 0 it did.
    if (::setuid(65534) != 0) ::_exit(3);
    RawClient c(path);
    if (c.fd < 0) ::_exit(4);
    // The server may hang up before the request is even written.
    writeFrame(c.fd, FrameKind::message, pack(json{{"op", "hello"}, {"proto", 1}}), c.soon());
    ::_exit(c.hungUp() ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only for a child that exited normally, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ServerSocket, PrivateDirectoriesAreCheckedBeforeUse) {
  TempDir dir;
  std::string why;
  std::string fresh = dir.file("fresh");
  ASSERT_TRUE(sim::preparePrivateDir(fresh, why)) << why;
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(sim::preparePrivateDir(fresh, why)) << "an existing good directory is reused";

  std::string open = dir.file("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // chmod sets the mode exactly, whereas the mode given to mkdir passes through the umask. 0750
  // lets the group in, which is enough for a refusal.
  ASSERT_EQ(::chmod(open.c_str(), 0750), 0);
  std::string link = dir.file("link");
  // The target is the good directory from above, so the link itself must be the reason for the
  // refusal.
  ASSERT_EQ(::symlink(fresh.c_str(), link.c_str()), 0);
  std::string file = dir.file("file");
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  // The last path has a missing parent, which the call must report instead of creating the whole
  // chain.
  for (const std::string& bad : {open, link, file, dir.file("missing/parent")}) {
    SCOPED_TRACE(bad);
    // Cleared so that the message from the previous path cannot satisfy the check.
    why.clear();
    EXPECT_FALSE(sim::preparePrivateDir(bad, why));
    EXPECT_NE(why.find(bad), std::string::npos) << why;
  }
  // Giving a directory to another user needs root, so this part is left out for ordinary users.
  if (::geteuid() == 0) {
    std::string foreign = dir.file("foreign");
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(sim::preparePrivateDir(foreign, why));
    EXPECT_NE(why.find("belongs to user"), std::string::npos) << why;
  }
}

TEST(ServerSocket, OnlyAStaleSocketIsReplaced) {
  TempDir dir;
  std::string path = dir.file("desktop.sock");
  std::string why;
  {
    // first keeps the socket open until the end of the block. Its file must be gone after that, or
    // the bind below would fail because the path is taken.
    auto first = sim::SocketFile::listen(path, why);
    ASSERT_TRUE(first) << why;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(sim::SocketFile::listen(path, why)) << "someone answers there";
    EXPECT_NE(why.find("another simulator"), std::string::npos) << why;
  }
  // A socket file left behind by a simulator that died: nobody answers.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zeroed, so the copied path is followed by its terminating null although only the
  // characters are copied.
  std::memcpy(addr.sun_path, path.data(), path.size());
  // bind creates the socket file and close leaves it in place. Nobody listens on it, which is the
  // state after a simulator has been killed.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  EXPECT_TRUE(sim::SocketFile::listen(path, why)) << why;

  std::string plain = dir.file("plain");
  ::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_FALSE(sim::SocketFile::listen(plain, why));
  EXPECT_NE(why.find("not a socket"), std::string::npos) << why;
  EXPECT_EQ(::access(plain.c_str(), F_OK), 0) << "a file that is no socket is left alone";
  // A name of 120 characters does not fit in sun_path, which holds 108 bytes on Linux, so the call
  // must refuse it.
  EXPECT_FALSE(sim::SocketFile::listen(dir.file(std::string(120, 'x')), why));
}

}  // namespace
}  // namespace dunlin::testing
