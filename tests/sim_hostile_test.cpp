// Hostile input to dunlin-sim: control requests and scene documents that
// would grow memory without bound, numbers no double holds, scene files that
// never end, and a run-under simulator killed outright. Each is refused with
// its limit and where it lies, and the simulator answers what comes next.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop.h"
#include "scene.h"
#include "scene_limits.h"
#include "server_socket.h"
#include "support/process.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

// Nicks run from "n0" to "n" plus n - 1, so no two entries are alike. Row tests pass 10'001 to go
// one entry over the list limit of 10000.
json conversations(std::size_t n) {
  json list = json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back({{"nick", "n" + std::to_string(i)}});
  return list;
}

// Wraps one window in one application, so whatever the caller puts in it lies under
// /apps/0/windows/0, the prefix the expected errors spell out. The kind is set here and replaces
// one given by the caller.
json sceneWith(json window) {
  window["kind"] = "reception";
  return {{"apps", {{{"bundleId", "com.taobao.Aliworkbench"}, {"pid", 7}, {"windows", {window}}}}}};
}

// Counts through a control request of its own rather than by looking inside the desktop, so each
// call also shows that the simulator still answers after the request before it.
std::size_t conversationCount(sim::Desktop& d) {
  json state = d.control({{"op", "state"}});
  return state["state"]["apps"][0]["windows"][0]["conversations"].size();
}

// All rows run in order against one desktop, so "after" is a running total: 2 while the indexes
// are refused, 3 once "/2" appends, 4 once "/-" appends, and 4 through every refusal that follows.
// A row moved or added changes the counts of the rows below it.
TEST(SimHostile, ControlRequestsAreRefusedBeforeTheStateIsTouched) {
  auto d = sim::Desktop::fromScene(sceneWith({{"conversations", conversations(2)}}),
                                   sim::ClockKind::virtual_);
  const std::string list = "/apps/0/windows/0/conversations";
  struct Row {
    const char* name;
    json request;
    std::string error;  // a part of it; "" for a request that is taken
    std::size_t after;  // conversations afterwards
  };
  // An index equal to the list's size appends and a larger one is refused; a missing member counts
  // as a list of 0 elements, so index 3 under it is refused too. A refused load must leave the old
  // scene in place: the scene with the long nick has one conversation, yet the count stays 4.
  const Row rows[] = {
      {"an index far beyond the end",
       {{"op", "set"}, {"path", list + "/400000000"}, {"value", {{"nick", "x"}}}},
       list + "/400000000: the index is beyond the end of the list (2 elements)",
       2},
      {"an index with more digits than any size",
       {{"op", "set"}, {"path", list + "/99999999999999999999999"}, {"value", 1}},
       "beyond the end of the list",
       2},
      {"an index under a missing member",
       {{"op", "set"}, {"path", "/apps/0/windows/0/nothing/3"}, {"value", 1}},
       "/apps/0/windows/0/nothing/3: the index is beyond the end of the list (0 elements)",
       2},
      {"the end itself",
       {{"op", "set"}, {"path", list + "/2"}, {"value", {{"nick", "丙"}}}},
       "",
       3},
      {"the end as \"-\"",
       {{"op", "set"}, {"path", list + "/-"}, {"value", {{"nick", "丁"}}}},
       "",
       4},
      {"advance by NaN", {{"op", "advance"}, {"seconds", NAN}}, "from 0 to 86400", 4},
      {"advance by infinity", {{"op", "advance"}, {"seconds", INFINITY}}, "from 0 to 86400", 4},
      {"a scene beyond the list limit",
       {{"op", "load"}, {"scene", sceneWith({{"conversations", conversations(10'001)}})}},
       list + ": has 10001 entries, more than the limit of 10000",
       4},
      {"a nick beyond the text limit",
       {{"op", "load"},
        {"scene", sceneWith({{"conversations", {{{"nick", std::string(70'000, 'a')}}}}})}},
       list + "/0/nick: is 70000 bytes long, more than the limit of 65536 bytes",
       4},
      {"a set that makes a text too long",
       {{"op", "set"}, {"path", list + "/0/nick"}, {"value", std::string(70'000, 'b')}},
       list + "/0/nick: is 70000 bytes long",
       4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json reply = d->control(row.request);
    if (row.error.empty()) {
      EXPECT_EQ(reply["ok"], true) << reply.dump();
    } else {
      EXPECT_EQ(reply["ok"], false);
      // Looks for a part of the message, so a row can name just the pointer and the limit that
      // matter to it; the whole reply is printed on failure.
      EXPECT_NE(reply["error"].get<std::string>().find(row.error), std::string::npos)
          << reply.dump();
    }
    EXPECT_EQ(conversationCount(*d), row.after) << "and the simulator answers the next request";
  }
}

TEST(SimHostile, SceneLimitsNameTheirPointer) {
  json values = json::array();  // many small lists, each under the list limit
  for (int i = 0; i < 60; ++i) values.push_back(json(std::vector<int>(9'000, 1)));
  struct Row {
    const char* name;
    json scene;
    std::string path;
  };
  // The first path follows from counting values in document order. Before /session/55/4942 come
  // the scene object, the session list, 56 inner lists, 55 * 9000 = 495000 numbers and 4942 more,
  // 500000 in all. Changing the list sizes above, or what counts as a value, moves this path.
  const Row rows[] = {
      {"too many values", {{"session", values}}, "/session/55/4942"},
      {"an object with too many members",
       {{"session",
         [] {
           json o = json::object();
           // The keys must differ, since equal ones would fall together in the object: "k0" to
           // "k10000" makes 10001 members.
           for (int i = 0; i < 10'001; ++i) o["k" + std::to_string(i)] = 0;
           return o;
         }()}},
       "/session"},
      {"a key too long",
       {{"session", {{std::string(70'000, 'k'), 1}}}},
       "/session/" + std::string(70'000, 'k')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      sim::parseScene(row.scene);
      ADD_FAILURE() << "taken";
    } catch (const sim::SceneError& e) {
      // The pointer is compared whole, unlike the message, so an error reported at a parent or a
      // neighbour of the offending value fails the row.
      EXPECT_EQ(e.path, row.path) << e.what();
      EXPECT_NE(std::string(e.what()).find("limit"), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(sim::parseScene(sim::defaultScene())) << "the default scene is far inside";
}

struct SceneFileRow {
  const char* name;
  std::string scene;  // the --scene argument
  std::string said;   // a part of what the simulator says
};

// Each run is given the command "true", which exits 0 by itself, so status 2 can only come from
// the simulator turning the scene down before or instead of running it.
TEST(SimHostile, SceneFilesAreReadBoundedAndOnlyWhenRegular) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dunlin-hostile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so the
  // kind of file has to be settled without waiting on such an open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = (dir / "big.json").string();
  {
    // The inner block closes the stream, which flushes the file before the simulator reads it. The
    // text is four bytes over the limit: maxSceneBytes of "x" plus two brackets and two quotes.
    std::ofstream out(big);
    out << "[\"" << std::string(sim::maxSceneBytes, 'x') << "\"]";
  }
  const std::string overflow = (dir / "overflow.json").string();
  // Well-formed JSON whose number is past the largest double, about 1.8e308, so the parser reports
  // the number and not the syntax. The temporary stream is closed at the end of the statement.
  std::ofstream(overflow) << R"({"idleSeconds":1e999})";
  const SceneFileRow rows[] = {
      {"a device without end", "/dev/zero", "is not a regular file"},
      {"a pipe with no writer", fifo, "is not a regular file"},
      {"a directory", dir.string(), "is not a regular file"},
      {"a file beyond the limit", big, "larger than the limit of 8388608 bytes"},
      {"a number no double holds", overflow, "number overflow"},
  };
  for (const SceneFileRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = testing::runProcess({DUNLIN_SIM_BIN, "--scene", row.scene, "--", "true"}, "", {}, 30);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
  }
  // Standard input is read as a scene when asked for with "-", also bounded.
  auto piped = testing::runProcess({DUNLIN_SIM_BIN, "--scene", "-", "--", "true"},
                                   sim::defaultScene().dump(), {}, 30);
  EXPECT_EQ(piped.status, 0) << piped.err;
  auto flood = testing::runProcess({DUNLIN_SIM_BIN, "--scene", "-", "--", "true"},
                                   std::string(sim::maxSceneBytes + 1, ' '), {}, 30);
  EXPECT_EQ(flood.status, 2);
  // One byte over the limit is enough. Blanks alone are no JSON document either, so the message is
  // checked as well as the status, to tell the size limit from a parse error.
  EXPECT_NE(flood.err.find("larger than the limit"), std::string::npos) << flood.err;
  // A control request with such a number is refused by ctl itself.
  auto ctl = testing::runProcess({DUNLIN_SIM_BIN, "ctl", "--socket", (dir / "none.sock").string(),
                                  R"({"op":"advance","seconds":1e999})"},
                                 "", {}, 30);
  EXPECT_EQ(ctl.status, 2) << ctl.err;
  // Nothing ever listens at none.sock, so this message, rather than one about the connection,
  // shows that the request is parsed first.
  EXPECT_NE(ctl.err.find("number overflow"), std::string::npos) << ctl.err;
  std::filesystem::remove_all(dir);
}

// Signal 0 delivers nothing and just asks whether the process exists. One that has ended but has
// not been reaped still counts as alive, which is why the caller polls.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(SimHostile, AKilledRunUnderSimulatorTakesItsCommandAlongAndItsFolderGoesLater) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dunlin-rununder-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string pidFile = (dir / "child").string();
  pid_t sim = ::fork();
  ASSERT_GE(sim, 0);
  if (sim == 0) {
    // The shell writes its own pid and then becomes sleep through exec, which keeps the pid, so
    // the number in the file is that of the command still running.
    const std::string script = "echo $$ > " + pidFile + "; exec sleep 60";
    ::execl(DUNLIN_SIM_BIN, DUNLIN_SIM_BIN, "--", "/bin/sh", "-c", script.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_t child = 0;
  for (int i = 0; i < 500 && child == 0; ++i) {
    // While the file is missing or still empty the read fails and child stays 0, so the loop tries
    // again, for up to 500 * 20 ms = 10 s.
    std::ifstream in(pidFile);
    in >> child;
    if (child == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Must hold before child is used below: kill with pid 0 addresses the caller's whole process
  // group, which would take the test down too.
  ASSERT_GT(child, 0);
  ::kill(sim, SIGKILL);
  ::waitpid(sim, nullptr, 0);
  bool gone = false;
  // Waits up to 500 * 10 ms = 5 s, far less than the 60 s of the sleep, so a command found gone
  // did not simply run out.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !alive(child);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the command ends with its simulator";
  if (!gone) ::kill(child, SIGKILL);
  std::filesystem::remove_all(dir);
}

// A run folder as a killed simulator leaves it, and others that must stay.
TEST(SimHostile, StaleRunFoldersOfTheUserAreRemovedAndNothingElse) {
  const std::filesystem::path parent =
      std::filesystem::temp_directory_path() / ("dunlin-stale-" + std::to_string(::getpid()));
  std::filesystem::create_directories(parent);
  auto folder = [&](const char* tag) {
    const std::filesystem::path d = parent / (std::string("dunlin-sim-run-") + tag);
    std::filesystem::create_directory(d);
    return d;
  };
  // Leaves a socket file at the path. With listening set, the caller owns the returned descriptor
  // and must keep it open for as long as the folder should look alive; otherwise the descriptor is
  // closed here and -1 comes back.
  auto bound = [](const std::filesystem::path& sock, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (listening) {
      EXPECT_EQ(::listen(fd, 4), 0);
      return fd;
    }
    ::close(fd);  // the socket file stays, as after SIGKILL
    return -1;
  };
  const auto dead = folder("dead00");
  bound(dead / "desktop.sock", false);
  const auto empty = folder("empty0");
  const auto live = folder("live00");
  const int listener = bound(live / "desktop.sock", true);
  const auto other = folder("other0");
  std::ofstream(other / "notes.txt") << "not ours to remove";
  const auto odd = parent / "dunlin-sim-run-file00";
  std::ofstream(odd) << "a file, not a folder";

  // With an age of 0 no folder is spared for being new, so what decides is the content. The two
  // removed are the one whose socket nobody listens on and the empty one.
  EXPECT_EQ(sim::removeStaleRunDirs(parent.string(), std::chrono::seconds(0)), 2);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_FALSE(std::filesystem::exists(empty));
  EXPECT_TRUE(std::filesystem::exists(live / "desktop.sock")) << "a simulator listens there";
  EXPECT_TRUE(std::filesystem::exists(other / "notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(odd));
  // Empty like the folder removed above; the 60 s minimum age is the one difference that saves it.
  const auto fresh = folder("fresh0");
  EXPECT_EQ(sim::removeStaleRunDirs(parent.string(), std::chrono::seconds(60)), 0)
      << "one just made may be a simulator starting";
  EXPECT_TRUE(std::filesystem::exists(fresh));
  ::close(listener);
  std::filesystem::remove_all(parent);
}

}  // namespace
}  // namespace dunlin::simtest
