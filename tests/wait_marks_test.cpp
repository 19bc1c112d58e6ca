// "wait" across looks that cannot see everything: a capture that fails
// between a message and the next look loses nothing, a list that only
// re-sorts is no unread change, and odd mark members are reported.
#include <gtest/gtest.h>

#include "reply_workbench.h"

namespace dunlin {
namespace {

using nlohmann::json;

// The capture fails from 0.7 s to 1.2 s; the message comes at 0.8 s. Looks
// every 500 ms: the one at 1.0 s has no picture, the one at 1.5 s sees the
// message and compares it with the picture of 0.5 s.
json captureGap() {
  return {{"timeline",
           {{{"at", 0.7}, {"set", "/capture/error"}, {"value", "capture stalled"}},
            {{"at", 0.8}, {"arrive", "tb_小雨点"}, {"message", {{"text", "在吗"}}}},
            {{"at", 1.2}, {"set", "/capture/error"}, {"value", nullptr}}}}};
}

TEST(WaitMarks, AFailedCaptureBetweenAMessageAndTheNextLookLosesNothing) {
  {
    SCOPED_TRACE("within one wait");
    Workbench wb(Workbench::scene(json::object(), captureGap()));
    const json out = wb.run("wait", {{"timeoutMs", 4000}});
    EXPECT_EQ(out["changes"], json({"messages"})) << out.dump();
    EXPECT_EQ(out["timedOut"], false);
  }
  {
    SCOPED_TRACE("from an earlier wait's mark, the first look without a picture");
    json scene = captureGap();
    scene["timeline"][0]["at"] = 0.1;
    Workbench wb(Workbench::scene(json::object(), scene));
    const json idle = wb.run("wait", {{"timeoutMs", 0}});
    ASSERT_TRUE(idle["mark"].contains("messages"));
    wb.desk->control({{"op", "advance"}, {"seconds", 0.85}});
    const json out = wb.run("wait", {{"timeoutMs", 4000}, {"since", idle["mark"]}});
    EXPECT_EQ(out["changes"], json({"messages"})) << out.dump();
    // The look that failed still hands back the mark it carried.
    Workbench again(Workbench::scene(json::object(), scene));
    again.desk->control({{"op", "advance"}, {"seconds", 0.9}});
    const json blind = again.run("wait", {{"timeoutMs", 0}, {"since", idle["mark"]}});
    EXPECT_TRUE(blind.contains("captureError")) << blind.dump();
    EXPECT_EQ(blind["mark"]["messages"], idle["mark"]["messages"]);
  }
}

TEST(WaitMarks, AListThatOnlyReSortsIsAnOrderChange) {
  for (const bool elements : {false, true}) {
    SCOPED_TRACE(elements ? "badge elements" : "badges drawn only");
    json window = json::object();
    if (elements) window["knobs"] = {{"badgeElements", true}};
    Workbench wb(Workbench::scene(window));
    json convs = wb.state()["apps"][0]["windows"][0]["conversations"];
    ASSERT_NE(convs[1].value("unread", 0), convs[2].value("unread", 0));
    std::swap(convs[1], convs[2]);
    json scene = Workbench::scene(
        window, {{"timeline",
                  {{{"at", 1.0}, {"set", "/apps/0/windows/0/conversations"}, {"value", convs}}}}});
    Workbench moved(scene);
    const json out = moved.run("wait", {{"timeoutMs", 4000}});
    EXPECT_EQ(out["changes"], json({"order"})) << out.dump();
  }
}

TEST(WaitMarks, OddMembersOfTheMarkAreListed) {
  Workbench wb(Workbench::scene());
  const json out =
      wb.run("wait", {{"timeoutMs", 0}, {"since", {{"header", "x"}, {"mesages", "y"}}}});
  EXPECT_EQ(out["unknownParams"], json({"since.mesages"})) << out.dump();
  EXPECT_EQ(out["changes"], json({"header"}));
}

// A bot reads, acts, then waits since what it read: what changed in between
// wakes it at once; nothing changed, nothing is reported.
TEST(WaitMarks, ASnapshotsMarkIsWhatAWaitComparesWith) {
  Workbench wb(Workbench::scene());
  const json snap = wb.run("snapshot", {{"mark", true}, {"noticeTexts", true}});
  ASSERT_TRUE(snap["mark"].contains("messages")) << snap.dump();
  const json quiet = wb.run("wait", {{"timeoutMs", 0}, {"since", snap["mark"]}});
  EXPECT_EQ(quiet["changes"], json::array()) << quiet.dump();
  EXPECT_EQ(quiet["mark"], snap["mark"]);
  wb.desk->control({{"op", "set"}, {"path", "/apps/0/windows/0/header"}, {"value", "别人"}});
  const json woken = wb.run("wait", {{"timeoutMs", 5000}, {"since", snap["mark"]}});
  EXPECT_EQ(woken["changes"], json({"header"}));
  EXPECT_FALSE(wb.run("snapshot", json::object()).contains("mark"));
  // The notice's own texts, beside what it always reports.
  ASSERT_TRUE(snap.contains("notice"));
  EXPECT_TRUE(snap["notice"]["texts"].is_array());
  EXPECT_FALSE(snap["notice"]["texts"].empty()) << snap["notice"].dump();
}

}  // namespace
}  // namespace dunlin
