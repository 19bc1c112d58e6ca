// The simulated workbench itself behind the socket: a virtual-clock model
// served in this process answers and behaves exactly as its twin in-process,
// sleeps included (they move the served clock).
#include <gtest/gtest.h>

#include <deque>

#include "desktop/remote.h"
#include "remote_seam.h"
#include "remote_test_util.h"
#include "sim/desktop.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const SeamScope workbenchScope{{"com.taobao.Aliworkbench"}};

// The first element with this role below the application's first window, breadth first.
Element findRole(Platform& p, std::int32_t pid, const std::string& role) {
  std::deque<Element> todo{p.applicationElement(pid)};
  for (int seen = 0; !todo.empty() && seen < 5000; ++seen) {
    Element e = todo.front();
    todo.pop_front();
    AxRead r = p.copyAttribute(e, "AXRole");
    if (const std::string* s = r.value.get<std::string>(); s && *s == role) return e;
    for (const char* list : {"AXWindows", "AXChildren"}) {
      AxRead kids = p.copyAttribute(e, list);
      if (const AxList* l = kids.value.get<AxList>()) {
        for (const AxValue& k : *l) {
          if (const Element* ke = k.get<Element>()) todo.push_back(*ke);
        }
      }
      if (kids.ok()) break;  // the application's windows, not its menu bar
    }
  }
  return Element{};
}

class RemoteModelTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("desktop.sock");
  std::unique_ptr<sim::Desktop> served =
      sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  std::unique_ptr<sim::Desktop> twin =
      sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  Serving serving{*served, path, [this](const json& r) { return served->control(r); }};
  std::unique_ptr<Platform> remote = connectRemoteDesktop(path);
};

TEST_F(RemoteModelTest, TheDefaultSceneAnswersAlikeOnBothSides) {
  ASSERT_TRUE(remote);
  json direct = seamTranscript(*twin, workbenchScope);
  json through = seamTranscript(*remote, workbenchScope);
  EXPECT_EQ(transcriptDiff(direct, through), "");
  EXPECT_GT(through["elementCount"].get<int>(), 100) << "the whole workbench was walked";
  expectSeamContract(*remote, workbenchScope);
  expectSeamContract(*twin, workbenchScope);
}

TEST_F(RemoteModelTest, SendingAReplyPlaysOutAlikeOnBothSides) {
  ASSERT_TRUE(remote);
  auto play = [](Platform& p) {
    json seen = json::array();
    Element input = findRole(p, 4242, "AXTextArea");
    if (!input) return json("no input");
    seen.push_back(p.setAttribute(input, "AXFocused", AxNumber::boolean(true)));
    seen.push_back(p.setAttribute(input, "AXValue", std::string("好的，马上发货")));
    p.postKeyEvent(4242, 36, true, std::nullopt);
    p.postKeyEvent(4242, 36, false, std::nullopt);
    auto value = [&] {
      AxRead r = p.copyAttribute(input, "AXValue");
      const std::string* s = r.value.get<std::string>();
      return s ? json(*s) : json(nullptr);
    };
    seen.push_back(value());  // the reaction is not due yet
    p.sleepMicros(1000000);
    seen.push_back(value());
    return seen;
  };
  json direct = play(*twin), through = play(*remote);
  EXPECT_EQ(direct, through);
  ASSERT_TRUE(through.is_array() && through.size() == 4) << through.dump();
  EXPECT_EQ(through[2], "好的，马上发货");
  EXPECT_EQ(through[3], "") << "sent and cleared once the served clock moved on";

  ControlResult events = remoteControl(path, {{"op", "events"}});
  ASSERT_TRUE(events.reply) << events.error;
  EXPECT_EQ(transcriptDiff(twin->control({{"op", "events"}}), *events.reply), "");
  EXPECT_EQ(transcriptDiff(seamTranscript(*twin, workbenchScope),
                           seamTranscript(*remote, workbenchScope)),
            "");
}

}  // namespace
}  // namespace dunlin::testing
