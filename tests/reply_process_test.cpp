// The real dunlin against a real dunlin-sim with its default scene: read the
// open conversation with recognition, answer it, and find the reply in the
// simulator exactly once, in the right conversation; in a serve session and
// through one-shot invocations.
#ifdef DUNLIN_SIM_BIN

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "sim/desktop.h"
#include "support/child.h"
#include "support/process.h"
#include "support/serial.h"
#include "support/sim_session.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::string dunlinBin = DUNLIN_BIN;

class ReplyProcessTest : public ::testing::Test {
 protected:
  // The snapshot of the open conversation, with the text of its messages.
  void expectReadable(const json& snap) {
    ASSERT_EQ(snap["ok"], true) << snap.dump();
    EXPECT_EQ(snap["header"], "tb_小雨点");
    ASSERT_FALSE(snap.contains("ocrError")) << snap.dump();
    bool seen = false;
    for (const json& line : snap["msgs"])
      seen = seen || line["text"].get<std::string>().find("尽快发货") != std::string::npos;
    EXPECT_TRUE(seen) << snap["msgs"].dump();
    EXPECT_TRUE(snap["blocks"].is_array());
  }

  // The reply reached the workbench once, by one Return, into the
  // conversation it was meant for, and nowhere else.
  void expectDeliveredOnce(const std::string& nick, const std::string& text) {
    json events = sim.control({{"op", "events"}})["events"];
    int sent = 0, returns = 0;
    for (const json& e : events) {
      if (e["type"] == "sent") {
        ++sent;
        EXPECT_EQ(e["nick"], nick);
        EXPECT_EQ(e["text"], text);
      }
      if (e["type"] == "key" && e["code"] == 36 && e["down"] == true) ++returns;
    }
    EXPECT_EQ(sent, 1) << events.dump();
    EXPECT_EQ(returns, 1);

    json state = sim.control({{"op", "state"}})["state"];
    const json& reception = state["apps"][0]["windows"][0];
    EXPECT_EQ(reception["input"], "") << "the box is empty again";
    for (const json& conv : reception["conversations"]) {
      int copies = 0;
      for (const json& m : conv["messages"]) copies += m.value("text", "") == text;
      SCOPED_TRACE(conv["nick"].get<std::string>());
      EXPECT_EQ(copies, conv["nick"] == nick ? 1 : 0);
    }
  }

  SerialSection serial;  // one capture lock per user: these tests take turns
  SimSession sim{sim::defaultScene()};
  std::map<std::string, std::string> env = sim.env();
};

TEST_F(ReplyProcessTest, ServeSessionReadsAndAnswersTheOpenConversation) {
  Child serve({dunlinBin, "serve"}, env);
  std::optional<std::string> snapLine =
      serve.ask(R"({"cmd":"snapshot","id":1,"params":{"ocr":["msgs"]}})");
  ASSERT_TRUE(snapLine);
  json snap = json::parse(*snapLine);
  EXPECT_EQ(snap["id"], 1);
  expectReadable(snap);

  const std::string text = "亲，已经为您备注尽快发货了";
  json request = {{"cmd", "send"},
                  {"id", 2},
                  {"params", {{"nick", snap["header"]}, {"text", text}, {"pauseMs", 200}}}};
  std::optional<std::string> sent = serve.ask(request.dump());
  ASSERT_TRUE(sent);
  EXPECT_EQ(json::parse(*sent),
            json::parse(R"({"id":2,"ok":true,"step":"sent","tries":1,"delivery":"confirmed"})"));
  EXPECT_EQ(serve.finish(), 0);
  expectDeliveredOnce("tb_小雨点", text);
}

TEST_F(ReplyProcessTest, OneShotInvocationsReadAndAnswerTheOpenConversation) {
  ProcessResult read = runProcess({dunlinBin, "snapshot"}, R"({"ocr":["msgs"]})", env);
  ASSERT_EQ(read.status, 0) << read.err;
  json snap = json::parse(read.out);
  expectReadable(snap);

  const std::string text = "好的，今天下午就给您发出";
  json params = {{"nick", snap["header"]}, {"text", text}, {"pauseMs", 200}};
  ProcessResult sent = runProcess({dunlinBin, "send"}, params.dump() + "\n", env);
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(json::parse(sent.out),
            json::parse(R"({"ok":true,"step":"sent","tries":1,"delivery":"confirmed"})"));
  expectDeliveredOnce("tb_小雨点", text);
}

TEST_F(ReplyProcessTest, OneShotCaptureIsBusyWhileAServeWorkerHoldsTheLock) {
  Child serve({dunlinBin, "serve"}, env);
  ASSERT_TRUE(serve.ask(R"({"cmd":"status","id":1})"));  // it holds the lock once it answers
  ProcessResult read = runProcess({dunlinBin, "snapshot"}, R"({"ocr":["msgs"]})", env);
  json snap = json::parse(read.out);
  EXPECT_EQ(snap["ok"], true);
  EXPECT_EQ(snap["ocrError"], "capture-busy");
  EXPECT_FALSE(snap.contains("msgs"));
  EXPECT_FALSE(snap.contains("blocks"));
  EXPECT_EQ(snap["front"], "com.taobao.Aliworkbench");
  EXPECT_EQ(serve.finish(), 0);
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
