// The real dunlin-sim program: readiness, signals, refusals, run-under mode,
// the control client, and a server that survives whatever its peers send.
#ifdef DUNLIN_SIM_BIN

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "backends/no_desktop.h"
#include "backends/remote.h"
#include "backends/wire_codec.h"
#include "backends/wire_frame.h"
#include "remote_seam.h"
#include "remote_sim_process.h"
#include "remote_test_util.h"
#include "sim/desktop.h"
#include "support/child.h"
#include "support/process.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

// The build supplies both program paths as macros, and the surrounding #ifdef drops the whole file
// when DUNLIN_SIM_BIN is not defined.
const std::string simBin = DUNLIN_SIM_BIN;
const std::string dunlinBin = DUNLIN_BIN;
// With entries set, expectSeamContract also fails when no action names were asked within a run, so
// this scope needs a scene whose application shows conversation entries.
const SeamScope workbenchScope{.bundleIds = {"com.taobao.Aliworkbench"}, .entries = true};
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Uses lstat, so a dangling symbolic link still counts as existing. A failure of another kind,
// such as an unreadable parent directory, reads as "not there".
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Members are built in order, and path and errFile come from dir, so dir has to stay first.
// Simulators started in one test share the socket path and the error file unless the test passes
// its own --socket or DUNLIN_DESKTOP.
class SimProcessTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("desktop.sock");
  std::string errFile = dir.file("sim.err");

  // Starts the program without waiting for it, so tests that expect a refusal can look at
  // readiness and exit status themselves. The default socket is added unless the arguments or the
  // environment already say where to listen.
  std::unique_ptr<SimProcess> start(std::vector<std::string> args = {},
                                    const std::map<std::string, std::string>& env = {}) {
    if (std::find(args.begin(), args.end(), "--socket") == args.end() &&
        !env.count("DUNLIN_DESKTOP")) {
      // Placed in front, so {"--scene", f} becomes {"--socket", path, "--scene", f} and the test's
      // own options stay together at the end.
      args.insert(args.begin(), {"--socket", path});
    }
    return std::make_unique<SimProcess>(simBin, args, errFile, env);
  }
  // Waits until the simulator reports the socket it listens on and compares that with path, so
  // arguments that name another socket fail here. EXPECT is used because gtest's ASSERT macros
  // cannot return from a function that yields a value.
  std::unique_ptr<SimProcess> startReady(std::vector<std::string> args = {}) {
    auto sim = start(std::move(args));
    std::optional<std::string> ready = sim->waitReady();
    EXPECT_EQ(ready, path) << sim->errors();
    return sim;
  }
};

TEST_F(SimProcessTest, SignalsReadinessServesAndStopsCleanlyOnSignals) {
  // Both rounds use the same path, so the second also needs the first to have left nothing that
  // blocks a new start.
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    auto sim = startReady();
    EXPECT_NE(sim->errors().find("dunlin-sim: listening on " + path), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be exactly 0600: read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(connectRemoteDesktop(path), nullptr);
    sim->signal(sig);
    // Zero means the program caught the signal and ended in its own way; a process killed by it
    // would show 128 plus the signal number, as the SIGKILL tests expect.
    EXPECT_EQ(sim->wait(), 0) << sim->errors();
    EXPECT_FALSE(exists(path)) << "the socket file is removed";
  }
}

TEST_F(SimProcessTest, ListensWhereDunlinDesktopPointsWithoutASocketOption) {
  std::string envPath = dir.file("env.sock");
  // Because the environment holds DUNLIN_DESKTOP, start() adds no --socket, and the variable is
  // the one place the simulator can take this path from.
  auto sim = start({}, {{"DUNLIN_DESKTOP", envPath}});
  EXPECT_EQ(sim->waitReady(), envPath) << sim->errors();
  ControlResult r = remoteControl(envPath, {{"op", "events"}});
  EXPECT_TRUE(r.reply) << r.error;
}

TEST_F(SimProcessTest, RefusesToStartAndSaysWhy) {
  std::ofstream(dir.file("broken.json")) << "{\"apps\": [1,\n";
  std::ofstream(dir.file("plain")) << "x";
  // In this table status 2 stands for bad arguments or a bad scene, and status 1 for a socket path
  // that cannot be listened on.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Row rows[] = {
      {"a scene file that is missing",
       {"--scene", dir.file("missing.json")},
       2,
       dir.file("missing.json")},
      {"a scene that is not JSON", {"--scene", dir.file("broken.json")}, 2, "line 2"},
      {"a socket path that is a plain file", {"--socket", dir.file("plain")}, 1, "not a socket"},
      {"a socket path in no directory",
       {"--socket", dir.file("no/such/dir.sock")},
       1,
       "cannot listen"},
      {"an unknown option", {"--frobnicate"}, 2, "unexpected argument"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto sim = start(row.args);
    EXPECT_FALSE(sim->waitReady()) << "it must not start";
    EXPECT_EQ(sim->wait(), row.status);
    EXPECT_NE(sim->errors().find(row.says), std::string::npos) << sim->errors();
  }
  EXPECT_EQ(std::ifstream(dir.file("plain")).get(), 'x') << "the plain file is left alone";
}

TEST_F(SimProcessTest, OnlyOneSimulatorPerSocketAndStaleOnesAreReplaced) {
  auto first = startReady();
  // Uses start() because this one must fail: the first simulator still listens on the same path
  // and has to keep it.
  auto second = start();
  EXPECT_FALSE(second->waitReady());
  EXPECT_EQ(second->wait(), 1);
  EXPECT_NE(second->errors().find("another simulator is listening"), std::string::npos)
      << second->errors();

  // SIGKILL cannot be caught, so no cleanup runs and the socket file stays behind. The reported
  // status is 128 + 9 = 137.
  first->signal(SIGKILL);
  EXPECT_EQ(first->wait(), 128 + SIGKILL);
  ASSERT_TRUE(exists(path)) << "a killed simulator leaves its socket file";
  // The path now exists but nobody answers there, which is what sets a stale socket apart from the
  // busy one above.
  auto third = startReady();
  EXPECT_TRUE(remoteControl(path, {{"op", "events"}}).reply);
}

TEST_F(SimProcessTest, SurvivesGarbageOversizedFramesAndPeersThatVanish) {
  auto sim = startReady();
  // Computes a new deadline at each use, so one slow step does not eat into the ten seconds of the
  // next.
  auto soon = [] { return wire::Clock::now() + std::chrono::seconds(10); };
  {
    int fd = connectUnix(path);
    ASSERT_GE(fd, 0);
    wire::FrameReader reader(fd);
    wire::FrameKind kind{};
    std::vector<std::uint8_t> reply;
    // Two kinds of junk: 0xc1 is a byte MessagePack does not use, and the second payload decodes
    // well but lacks the arguments of its operation. Both must be answered with a fault on a
    // connection that stays open.
    for (std::vector<std::uint8_t> junk :
         {std::vector<std::uint8_t>{0xc1, 0xc1}, wire::pack(json{{"op", "copyAttribute"}})}) {
      ASSERT_EQ(wire::writeFrame(fd, wire::FrameKind::message, junk, soon()), wire::IoStatus::ok);
      ASSERT_EQ(reader.read(kind, reply, soon(), wire::maxMessageBytes), wire::IoStatus::ok);
      EXPECT_TRUE(wire::unpack(reply)->contains("fault"));
    }
    // The first four bytes are the length, low byte first: 0x7fffffff, nearly 2 GiB. Then comes
    // the kind, and 1, 2, 3 are merely the beginning of the announced payload.
    const std::uint8_t huge[] = {0xff, 0xff, 0xff, 0x7f, 'M', 1, 2, 3};
    ASSERT_EQ(::send(fd, huge, sizeof huge, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof huge));
    ASSERT_EQ(reader.read(kind, reply, soon(), wire::maxMessageBytes), wire::IoStatus::ok);
    EXPECT_EQ((*wire::unpack(reply))["fault"], "frame too large");
    // The next frame would start only after the announced length, so this connection ends once the
    // fault has been sent.
    EXPECT_EQ(reader.read(kind, reply, soon(), wire::maxMessageBytes), wire::IoStatus::closed);
    ::close(fd);
  }
  for (int i = 0; i < 20; ++i) {  // gone in the middle of a frame
    int fd = connectUnix(path);
    // The header promises 40 payload bytes but one follows, 0x82, which opens a MessagePack map of
    // two entries.
    const std::uint8_t half[] = {40, 0, 0, 0, 'M', 0x82};
    ::send(fd, half, sizeof half, MSG_NOSIGNAL);
    ::close(fd);
  }
  // A fresh connection that gets its answer shows that the twenty broken ones did not stop the
  // server.
  ControlResult r = remoteControl(path, {{"op", "events"}});
  EXPECT_TRUE(r.reply) << r.error;
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait(), 0) << sim->errors();
}

TEST_F(SimProcessTest, RunsACommandOnAPrivateSocketAndPassesOnItsStatus) {
  struct Row {
    const char* name;
    std::vector<std::string> command;
    int status;
  };
  // The simulator's own exit status stands for the command's: 7 is passed through, death by
  // SIGKILL becomes 137, and 127 follows the shell's convention for a command that was not found.
  const Row rows[] = {
      {"its exit status", {"sh", "-c", "exit 7"}, 7},
      {"killed by a signal", {"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
      {"not found", {dir.file("no-such-program")}, 127},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> argv{simBin, "--"};
    argv.insert(argv.end(), row.command.begin(), row.command.end());
    ProcessResult r = runProcess(argv);
    EXPECT_EQ(r.status, row.status) << r.err;
  }

  // What the command finds: its socket in a private directory, and a
  // simulator that answers the control client there.
  const char* script =
      "echo \"$DUNLIN_DESKTOP\"; stat -c '%a %U' \"$(dirname \"$DUNLIN_DESKTOP\")\" "
      "\"$DUNLIN_DESKTOP\"; \"$0\" ctl '{\"op\":\"events\"}'";
  // The last argument becomes $0 of the script, so "$0" ctl runs the simulator's control client.
  // The outer DUNLIN_DESKTOP points elsewhere on purpose: the command must see the private socket
  // instead.
  ProcessResult r = runProcess({simBin, "--", "sh", "-c", script, simBin}, "",
                               {{"DUNLIN_DESKTOP", "/somewhere/else.sock"}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  // One line from echo, two from stat (directory, then socket) and one with the control reply.
  ASSERT_EQ(out.size(), 4u) << r.out;
  std::string socket = out[0];
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(socket.rfind("/tmp/dunlin-sim-run-", 0), 0u) << socket;
  // The blank is part of the comparison, so the mode must be just these three digits before the
  // owner's name.
  EXPECT_EQ(out[1].substr(0, 4), "700 ");
  EXPECT_EQ(out[2].substr(0, 4), "600 ");
  EXPECT_TRUE(json::parse(out[3]).is_object()) << out[3];
  EXPECT_FALSE(exists(socket)) << "gone with the simulator";
  EXPECT_FALSE(exists(sim::parentDir(socket)));
}

TEST_F(SimProcessTest, RunUnderPassesOnATerminationRequest) {
  // The trap is set before "up" is printed, so waiting for that line keeps the signal from
  // arriving too early. A shell runs a trap between foreground commands, hence the short sleeps.
  // Status 42 shows that the request reached the command and its status came back.
  Child run(
      {simBin, "--", "sh", "-c", "trap 'exit 42' TERM; echo up; while :; do sleep 0.02; done"});
  ASSERT_EQ(run.readLine(), "up");
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.finish(), 42);
}

TEST_F(SimProcessTest, ControlClientPrintsTheReplyOrSaysWhyNot) {
  auto sim = startReady();
  ProcessResult ok = runProcess({simBin, "ctl", "--socket", path, R"({"op":"events"})"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  ASSERT_EQ(lines(ok.out).size(), 1u);
  EXPECT_TRUE(json::parse(lines(ok.out)[0]).is_object());

  ProcessResult viaEnv =
      runProcess({simBin, "ctl", R"({"op":"events"})"}, "", {{"DUNLIN_DESKTOP", path}});
  EXPECT_EQ(viaEnv.status, 0) << viaEnv.err;

  // Here status 2 means the request itself was refused and 3 that no simulator could be reached.
  // Nothing goes to standard output in these cases, so a caller cannot take an error for a reply.
  struct Row {
    const char* name;
    std::vector<std::string> argv;
    int status;
    std::string says;
  };
  // The deep request has balanced brackets, so its 20000 levels are refused for their depth and
  // not as broken JSON.
  const Row rows[] = {
      {"not JSON", {simBin, "ctl", "--socket", path, "{op:"}, 2, "not JSON"},
      {"nested too deep",
       {simBin, "ctl", "--socket", path,
        "{\"op\":" + std::string(20000, '[') + std::string(20000, ']') + "}"},
       2,
       "nests deeper"},
      {"nobody there",
       {simBin, "ctl", "--socket", dir.file("nobody.sock"), "{}"},
       3,
       "nobody.sock"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProcessResult r = runProcess(row.argv);
    EXPECT_EQ(r.status, row.status);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
}

TEST_F(SimProcessTest, ScenesThatCannotLoadAreNamedByTheirPlace) {
  struct Row {
    std::string scene;
    std::string says;
  };
  // Messages give the place as a JSON pointer: "/apps/0/pid" is the key pid in the first entry of
  // apps. The last row is balanced, so that the depth limit is what stops it.
  const Row rows[] = {
      {"[]", "the top level: must be an object"},
      {R"({"apps": "x"})", "/apps: must be an array"},
      {R"({"apps": [{"pid": "x"}]})", "/apps/0/pid: must be an integer"},
      {R"({"capture": {"stallSeconds": 99999}})", "/capture/stallSeconds"},
      {R"({"frobs": 1})", "/frobs: unknown key"},
      {"{\"session\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "nests deeper than 512 levels"},
  };
  for (const Row& row : rows) {
    // Cut to 40 characters because the deeply nested scene is over 200000 characters long.
    SCOPED_TRACE(row.scene.substr(0, 40));
    std::string file = dir.file("scene.json");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the simulator reads it.
    std::ofstream(file) << row.scene;
    auto sim = start({"--scene", file});
    EXPECT_FALSE(sim->waitReady()) << "it must not start";
    EXPECT_EQ(sim->wait(), 2);
    EXPECT_NE(sim->errors().find(file + ": " + row.says), std::string::npos) << sim->errors();
    EXPECT_FALSE(exists(path));
  }
}

TEST_F(SimProcessTest, TheProcessAnswersAsTheModelDoesInProcess) {
  auto sim = startReady();
  auto remote = connectRemoteDesktop(path);
  ASSERT_TRUE(remote);
  // The twin loads the default scene inside the test, on the virtual clock. The two give out
  // different handles, but transcripts name elements by order of meeting and can be compared.
  auto twin = sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  EXPECT_EQ(transcriptDiff(seamTranscript(*twin, workbenchScope),
                           seamTranscript(*remote, workbenchScope)),
            "");
  expectSeamContract(*remote, workbenchScope);
}

// Everything except the capture error texts, which name the socket.
json withoutCaptureErrors(json t) {
  // t is a copy, so the caller's transcript keeps its text. The windows and the other answers are
  // still compared in full.
  t["shareable"]["error"] = nullptr;
  return t;
}

TEST_F(SimProcessTest, KilledMidSessionEveryCallFailsAtOnceUntilOneAnswersAgain) {
  auto sim = startReady();
  // Both limits are far above the 30 seconds allowed below, so a single call that really waited
  // for its time-out would fail the test.
  remote::Timeouts slow;
  slow.call = 60s;
  slow.capture = 60s;
  auto remote = connectRemoteDesktop(path, slow);
  ASSERT_TRUE(remote);
  // The handle and the window are fetched while the simulator lives, to be used again after it has
  // been killed.
  Element app = remote->applicationElement(4242);
  ASSERT_TRUE(remote->axTrusted());
  ASSERT_TRUE(remote->copyAttribute(app, "AXRole").ok());
  ShareableWindow window = remote->shareableContent().windows.at(0);

  sim->signal(SIGKILL);
  ASSERT_EQ(sim->wait(), 128 + SIGKILL);
  Clock::time_point start = Clock::now();
  // The backend without a desktop serves as the model: a lost simulator must give the same
  // answers.
  auto none = makeNoDesktop();
  json gone = seamTranscript(*remote, workbenchScope);
  EXPECT_EQ(transcriptDiff(withoutCaptureErrors(seamTranscript(*none, workbenchScope)),
                           withoutCaptureErrors(gone)),
            "");
  EXPECT_EQ(remote->copyAttribute(app, "AXRole").err, axerr::invalidElement);
  EXPECT_TRUE(remote->captureWindow(window, 100, 100).error.has_value());
  for (int i = 0; i < 200; ++i) remote->copyAttribute(app, "AXTitle");
  EXPECT_LT(Clock::now() - start, 30s) << "no call may wait for a simulator that is gone";

  // The same remote object is used from here on, so it has to find the new simulator on the old
  // path by itself.
  auto again = startReady();
  EXPECT_TRUE(remote->axTrusted());
  EXPECT_EQ(remote->copyAttribute(app, "AXRole").err, axerr::invalidElement)
      << "a handle of the killed simulator names nothing in the new one";
  EXPECT_TRUE(remote->copyAttribute(remote->applicationElement(4242), "AXRole").ok());
}

TEST_F(SimProcessTest, AStoppedSimulatorCostsOneTimeOutAndIsUsedAgainOnceItGoesOn) {
  auto sim = startReady();
  // The two clients differ in how long they leave the simulator alone after a time-out: one for an
  // hour, the other not at all.
  remote::Timeouts quiet, eager;
  quiet.connect = eager.connect = 200ms;
  quiet.call = eager.call = 300ms;
  quiet.quiet = 1h;
  eager.quiet = 0ms;
  auto patient = connectRemoteDesktop(path, quiet), retrying = connectRemoteDesktop(path, eager);
  ASSERT_TRUE(patient && retrying);
  Element app = patient->applicationElement(4242);

  // A stopped process keeps its sockets open, so calls go unanswered rather than failing at once
  // as they do after a kill.
  ASSERT_TRUE(sim->pause());
  Clock::time_point start = Clock::now();
  // This call pays the patient client's one time-out; the hundred reads that follow must fail
  // without waiting.
  EXPECT_FALSE(patient->axTrusted());
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(patient->copyAttribute(app, "AXRole").err, axerr::invalidElement);
  // One hundred calls at 300 ms each would take 30 s, so 15 s tells the two behaviours apart with
  // room for a slow machine.
  EXPECT_LT(Clock::now() - start, 15s) << "100 time-outs would take 30 s";
  EXPECT_FALSE(retrying->axTrusted());

  sim->signal(SIGCONT);  // it answers again, with nothing lost
  // Only the eager client is asked, because the patient one is still within its hour.
  EXPECT_TRUE(retrying->axTrusted());
  EXPECT_TRUE(retrying->copyAttribute(retrying->applicationElement(4242), "AXRole").ok());
}

TEST_F(SimProcessTest, AStallingCaptureLeavesTheCommandSideFree) {
  auto sim = startReady();
  ASSERT_TRUE(
      remoteControl(path, {{"op", "set"}, {"path", "/capture/stallSeconds"}, {"value", 3}}).reply);
  remote::Timeouts t;
  // Shorter than the 3 second stall set above, so the capture must end with an error.
  t.capture = 500ms;
  auto remote = connectRemoteDesktop(path, t);
  ASSERT_TRUE(remote);
  ShareableWindow window = remote->shareableContent().windows.at(0);
  Capture stalled;
  std::thread capture([&] { stalled = remote->captureWindow(window, 200, 100); });
  Element app = remote->applicationElement(4242);
  // These reads go through the same remote object while the other thread captures; each must
  // succeed although that capture stalls.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(remote->copyAttribute(app, "AXRole").ok());
  capture.join();
  // stalled is written by the capture thread, so it may be read only after the join.
  ASSERT_TRUE(stalled.error);
  EXPECT_TRUE(remote->axTrusted()) << "a capture's time-out is no sign of a hung simulator";
}

TEST_F(SimProcessTest, DunlinFindsTheSimulatorItRunsUnder) {
  // No socket is named here: dunlin has to pick up the one that the simulator hands to its
  // command.
  ProcessResult r = runProcess({simBin, "--", dunlinBin, "status"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 1u) << r.out;
  json status = json::parse(out[0]);
  EXPECT_EQ(status["running"], true) << out[0];
  EXPECT_EQ(status["reception"], true) << out[0];
  EXPECT_EQ(status["axTrusted"], true) << out[0];

  // The counterpart: with a path where nobody listens, status must still print a JSON line, now
  // saying that nothing runs.
  ProcessResult alone =
      runProcess({dunlinBin, "status"}, "", {{"DUNLIN_DESKTOP", dir.file("nobody.sock")}});
  EXPECT_EQ(json::parse(lines(alone.out).at(0))["running"], false) << alone.out;
}

}  // namespace
}  // namespace dunlin::testing

#endif  // DUNLIN_SIM_BIN
