// The remote backend against a served desktop in this process: the same
// answers as the desktop itself, several threads at once, and "no desktop"
// answers, fast, while the simulator is gone or hangs.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "backends/no_desktop.h"
#include "backends/remote.h"
#include "remote_seam.h"
#include "remote_test_util.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const SeamScope fakeScope{{FakeDesktop::bundleId}};

// A listening socket that accepts and then does what `behave` does with the peer.
struct OddListener {
  int fd = -1;
  std::thread thread;
  OddListener(const std::string& path, std::function<void(int)> behave) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    thread = std::thread([this, behave] {
      int peer = ::accept(fd, nullptr, nullptr);
      if (peer >= 0) {
        behave(peer);
        ::close(peer);
      }
    });
  }
  ~OddListener() {
    ::shutdown(fd, SHUT_RDWR);
    thread.join();
    ::close(fd);
  }
};

TEST(RemoteConnect, NothingThatAnswersGivesNoBackend) {
  TempDir dir;
  remote::Timeouts quick;
  quick.connect = 200ms;
  std::ofstream(dir.file("plain")) << "x";
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);  // bound, never listening: a stale file
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = dir.file("stale.sock");
    std::memcpy(addr.sun_path, p.data(), p.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  for (const char* name : {"missing.sock", "plain", "stale.sock"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(connectRemoteDesktop(dir.file(name), quick), nullptr);
  }
  EXPECT_EQ(connectRemoteDesktop(dir.file(std::string(200, 'x')), quick), nullptr);
  EXPECT_EQ(connectRemoteDesktop("", quick), nullptr);

  std::atomic<bool> done{false};
  const std::pair<const char*, std::function<void(int)>> peers[] = {
      {"hangs up at once", [](int) {}},
      {"answers garbage",
       [](int fd) {
         const char junk[] = "HTTP/1.1 200 OK\r\n\r\n";
         ::send(fd, junk, sizeof junk, MSG_NOSIGNAL);
         char b[64];
         while (::recv(fd, b, sizeof b, 0) > 0) {
         }
       }},
      {"says nothing",
       [&](int fd) {
         char b[64];
         while (!done && ::recv(fd, b, sizeof b, MSG_DONTWAIT) != 0)
           std::this_thread::sleep_for(1ms);
       }},
  };
  for (const auto& [name, behave] : peers) {
    SCOPED_TRACE(name);
    std::string path = dir.file(std::string("odd-") + std::to_string(done.load()) + ".sock");
    ::unlink(path.c_str());
    OddListener odd(path, behave);
    EXPECT_EQ(connectRemoteDesktop(path, quick), nullptr);
    done = true;
  }
}

class RemoteTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("desktop.sock");
  FakeDesktop desktop;
  std::unique_ptr<Serving> serving = serve(desktop);

  std::unique_ptr<Serving> serve(FakeDesktop& d) {
    return std::make_unique<Serving>(d, path, [&d](const json& r) { return d.control(r); });
  }
  std::unique_ptr<Platform> connect(remote::Timeouts t = {}) {
    auto remote = connectRemoteDesktop(path, t);
    EXPECT_NE(remote, nullptr);
    return remote;
  }
};

TEST_F(RemoteTest, AnswersExactlyAsTheDesktopItself) {
  auto remote = connect();
  ASSERT_TRUE(remote);
  json direct = seamTranscript(desktop, fakeScope);
  json through = seamTranscript(*remote, fakeScope);
  EXPECT_EQ(transcriptDiff(direct, through), "");
  EXPECT_GT(through["elementCount"].get<int>(), 5);
  expectSeamContract(*remote, fakeScope);
  expectSeamContract(desktop, fakeScope);
}

// The same operations, in-process and through the socket, leave the same log.
TEST_F(RemoteTest, WritesPressesKeysAndSleepsReachTheDesktop) {
  auto remote = connect();
  ASSERT_TRUE(remote);
  auto act = [](Platform& p) {
    json codes = json::array();
    Element app = p.applicationElement(FakeDesktop::pid);
    AxRead kids =
        p.copyAttribute(p.copyAttribute(app, "AXFocusedWindow").value.get<Element>()
                            ? *p.copyAttribute(app, "AXFocusedWindow").value.get<Element>()
                            : Element{},
                        "AXChildren");
    const AxList* list = kids.value.get<AxList>();
    if (!list || list->size() != 2) return json("no children");
    Element input = *(*list)[0].get<Element>(), button = *(*list)[1].get<Element>();
    codes.push_back(p.setAttribute(input, "AXFocused", AxNumber::boolean(true)));
    codes.push_back(p.setAttribute(input, "AXValue", std::string("你好 \xff raw")));
    codes.push_back(p.setAttribute(input, "AXValue", AxList{}));  // refused by the app
    codes.push_back(p.setAttribute(button, "AXValue", std::string("x")));
    codes.push_back(p.performAction(button, "AXPress"));
    codes.push_back(p.performAction(button, "AXZoom"));
    p.postKeyEvent(FakeDesktop::pid, 36, true, std::nullopt);
    p.postKeyEvent(FakeDesktop::pid, 36, false, std::nullopt);
    p.postKeyEvent(FakeDesktop::pid, 37, true, kFlagCommand);
    p.postKeyEvent(-1, 0xffff, false, ~std::uint64_t{0});
    p.sleepMicros(0);
    p.sleepMicros(1500);
    AxRead back = p.copyAttribute(input, "AXValue");
    const std::string* text = back.value.get<std::string>();
    codes.push_back(text ? json::binary({text->begin(), text->end()}) : json());
    return codes;
  };
  FakeDesktop twin;
  json directCodes = act(twin), remoteCodes = act(*remote);
  EXPECT_EQ(directCodes, remoteCodes);
  EXPECT_EQ(transcriptDiff(twin.events(), desktop.events()), "");
  EXPECT_EQ(desktop.events().size(), 9u);
}

TEST_F(RemoteTest, CapturesCrossWholeAndTheirErrorsToo) {
  auto remote = connect();
  ASSERT_TRUE(remote);
  ShareableContent content = remote->shareableContent();
  ASSERT_EQ(content.windows.size(), 2u);
  const ShareableWindow& w = content.windows[0];
  EXPECT_EQ(remote->pixelScale(w), 2);
  Capture big = remote->captureWindow(w, 2400, 1600);
  EXPECT_FALSE(big.error);
  ASSERT_EQ(big.image.width, 2400);
  ASSERT_EQ(big.image.height, 1600);
  EXPECT_TRUE(big.image.rgba == fakePattern(2400, 1600).rgba);

  Capture none = remote->captureWindow(w, 0, 5);
  EXPECT_FALSE(none.error);
  EXPECT_TRUE(none.image.empty());

  EXPECT_EQ(remote->captureWindow(content.windows[1], 10, 10).error, "window not found");
  ASSERT_TRUE(remoteControl(path, {{"op", "captureError"}, {"text", "The user declined"}}).reply);
  EXPECT_EQ(remote->captureWindow(w, 10, 10).error, "The user declined");

  Capture huge = remote->captureWindow(w, 1 << 20, 1 << 20);
  ASSERT_TRUE(huge.error);
  EXPECT_NE(huge.error->find("exceeds"), std::string::npos);
}

TEST_F(RemoteTest, ControlRequestsReachTheSimulator) {
  ControlResult r = remoteControl(path, {{"op", "events"}});
  ASSERT_TRUE(r.reply) << r.error;
  EXPECT_EQ(*r.reply, desktop.control({{"op", "events"}}));
  r = remoteControl(path, {{"op", "nonsense"}});
  ASSERT_TRUE(r.reply) << r.error;
  EXPECT_EQ((*r.reply)["ok"], false);

  ControlResult gone = remoteControl(dir.file("nobody.sock"), {{"op", "events"}});
  EXPECT_FALSE(gone.reply);
  EXPECT_NE(gone.error.find("nobody.sock"), std::string::npos) << gone.error;

  serving->stop();
  Serving mute(desktop, path);  // no control channel
  ControlResult refused = remoteControl(path, {{"op", "events"}});
  EXPECT_FALSE(refused.reply);
  EXPECT_NE(refused.error.find("no control channel"), std::string::npos) << refused.error;
}

// Everything except the capture error texts, which name the socket.
json withoutCaptureErrors(json t) {
  t["shareable"]["error"] = nullptr;
  return t;
}

TEST_F(RemoteTest, AGoneSimulatorAnswersAsNoDesktopAtOnce) {
  remote::Timeouts slow;
  slow.call = 60s;
  slow.capture = 60s;
  auto remote = connect(slow);
  ASSERT_TRUE(remote);
  Element app = remote->applicationElement(FakeDesktop::pid);
  ShareableWindow window = remote->shareableContent().windows.at(0);
  ASSERT_TRUE(remote->copyAttribute(app, "AXRole").ok());
  serving->stop();

  Clock::time_point start = Clock::now();
  auto none = makeNoDesktop();
  json gone = seamTranscript(*remote, fakeScope);
  EXPECT_EQ(transcriptDiff(withoutCaptureErrors(seamTranscript(*none, fakeScope)),
                           withoutCaptureErrors(gone)),
            "");
  EXPECT_TRUE(gone["shareable"]["error"]["some"].is_string());
  AxRead r = remote->copyAttribute(app, "AXRole");
  EXPECT_EQ(r.err, axerr::invalidElement);
  EXPECT_TRUE(remote->copyActionNames(app).names.empty());
  EXPECT_NE(remote->performAction(app, "AXPress"), axerr::success);
  EXPECT_FALSE(remote->sessionDictionary());
  Capture c = remote->captureWindow(window, 10, 10);
  ASSERT_TRUE(c.error);
  EXPECT_NE(c.error->find(path), std::string::npos) << *c.error;
  for (int i = 0; i < 200; ++i) remote->copyAttribute(app, "AXTitle");
  // Had any of these waited for an answer, this would be a minute at least.
  EXPECT_LT(Clock::now() - start, 30s);
}

TEST_F(RemoteTest, ASimulatorThatAnswersAgainIsUsedAgain) {
  auto remote = connect();
  ASSERT_TRUE(remote);
  Element before = remote->applicationElement(FakeDesktop::pid);
  ASSERT_TRUE(remote->copyAttribute(before, "AXRole").ok());
  serving->stop();
  EXPECT_FALSE(remote->axTrusted());

  FakeDesktop second;
  serving = serve(second);
  EXPECT_TRUE(remote->axTrusted());
  EXPECT_EQ(remote->copyAttribute(before, "AXRole").err, axerr::invalidElement)
      << "a handle from the first simulator names nothing in the second";
  Element after = remote->applicationElement(FakeDesktop::pid);
  EXPECT_EQ(*remote->copyAttribute(after, "AXRole").value.get<std::string>(), "AXApplication");
  EXPECT_EQ(transcriptDiff(seamTranscript(second, fakeScope), seamTranscript(*remote, fakeScope)),
            "");
}

TEST_F(RemoteTest, AHungSimulatorCostsOneTimeOutNotOneEach) {
  remote::Timeouts t;
  t.connect = 100ms;
  t.call = 200ms;
  t.quiet = 1h;
  auto remote = connect(t);
  ASSERT_TRUE(remote);
  Element app = remote->applicationElement(FakeDesktop::pid);
  desktop.readGate.close();
  Clock::time_point start = Clock::now();
  EXPECT_EQ(remote->copyAttribute(app, "AXRole").err, axerr::invalidElement);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(remote->copyAttribute(app, "AXRole").err, axerr::invalidElement);
    EXPECT_FALSE(remote->axTrusted()) << "calls that would not hang fail too";
  }
  EXPECT_LT(Clock::now() - start, 10s) << "100 time-outs would take 20 s";
  desktop.readGate.open();
}

TEST_F(RemoteTest, AHungSimulatorThatRecoversIsUsedAgain) {
  remote::Timeouts t;
  t.connect = 1s;
  t.call = 100ms;
  t.quiet = 0ms;
  auto remote = connect(t);
  ASSERT_TRUE(remote);
  Element app = remote->applicationElement(FakeDesktop::pid);
  desktop.readGate.close();
  EXPECT_EQ(remote->copyAttribute(app, "AXRole").err, axerr::invalidElement);
  desktop.readGate.open();
  EXPECT_TRUE(remote->copyAttribute(app, "AXRole").ok());
}

TEST_F(RemoteTest, AStalledCaptureHoldsUpNeitherReadsNorLaterCalls) {
  remote::Timeouts t;
  t.capture = 300ms;
  t.quiet = 1h;  // were the desktop thought hung, everything below would fail
  auto remote = connect(t);
  ASSERT_TRUE(remote);
  Element app = remote->applicationElement(FakeDesktop::pid);
  ShareableWindow window = remote->shareableContent().windows.at(0);

  desktop.captureGate.close();
  Capture late;
  std::thread capture([&] { late = remote->captureWindow(window, 64, 32); });
  while (desktop.captureGate.waiting() == 0) std::this_thread::yield();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(*remote->copyAttribute(app, "AXTitle").value.get<std::string>(), "Workbench");
  }
  capture.join();  // given up after its time-out, the capture still inside the desktop
  ASSERT_TRUE(late.error);
  EXPECT_TRUE(remote->copyAttribute(app, "AXRole").ok());
  desktop.captureGate.open();
  Capture next = remote->captureWindow(window, 64, 32);
  EXPECT_FALSE(next.error);
  EXPECT_TRUE(next.image.rgba == fakePattern(64, 32).rgba);
}

TEST_F(RemoteTest, ManyThreadsGetTheirOwnAnswers) {
  auto remote = connect();
  ASSERT_TRUE(remote);
  Element app = remote->applicationElement(FakeDesktop::pid);
  Element window = *remote->copyAttribute(app, "AXFocusedWindow").value.get<Element>();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        switch ((t + i) % 4) {
          case 0:
            wrong += *remote->copyAttribute(app, "AXTitle").value.get<std::string>() != "Workbench";
            break;
          case 1: {
            std::string_view names[] = {"AXRole", "AXTitle", "AXSize"};
            auto r = remote->copyAttributes(window, names);
            wrong += r.size() != 3 || *r[1].value.get<std::string>() != "xx-接待中心";
            break;
          }
          case 2:
            wrong += remote->runningApplications(FakeDesktop::bundleId).size() != 2;
            break;
          default: {
            Capture c = remote->captureWindow({7, {}, {}, true, {}}, 8 + t, 8);
            wrong += c.error.has_value() || c.image.width != 8 + t;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace dunlin::testing
