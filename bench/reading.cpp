// Reading a hard workbench through the simulator's socket, as a bot does:
// the inspection of a reception window whose message area is a web-style
// subtree of 5,000 elements (time and round trips per visited element, the
// tree read in runs of one round trip each beside element by element), and
// a snapshot without recognition of a 200-entry conversation list,
// virtualised beside the same list with every entry in the tree.
//   build/bench/bench_reading [repetitions]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/remote.h"
#include "commands/context.h"
#include "commands/state.h"
#include "desktop/catalogue.h"
#include "desktop/walk.h"
#include "figure.h"
#include "host/dispatch.h"
#include "reception/inspect.h"
#include "seam/platform_wrapper.h"
#include "sim/desktop.h"
#include "sim/server.h"
#include "sim/server_socket.h"
#include "tests/support/round_trips.h"

namespace {

using namespace dunlin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Median time of `f` in milliseconds over `reps` runs. `reps` must be at least 1, since the middle
// of an empty list is read otherwise; `main` clamps it.
template <class F>
double msPer(int reps, F f) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Tops the first window's list up to `conversations` entries and never shortens it. From a list of
// 12, asking for 200 adds buyer12 to buyer199, each with one message. `reading` replaces whatever
// the window had under that key.
json sceneWith(const json& reading, int conversations) {
  json s = sim::defaultScene();
  json& w = s["apps"][0]["windows"][0];
  for (int i = static_cast<int>(w["conversations"].size()); i < conversations; ++i)
    w["conversations"].push_back(
        {{"nick", "buyer" + std::to_string(i)},
         {"messages", {{{"from", "buyer"}, {"text", "在吗 " + std::to_string(i)}}}}});
  w["reading"] = reading;
  return s;
}

// One simulator served on a socket of its own, and the remote backend to it.
struct Served {
  std::unique_ptr<sim::Desktop> desktop;
  std::string dir;
  std::unique_ptr<sim::SocketFile> socket;
  std::unique_ptr<sim::Server> server;
  std::unique_ptr<Platform> remote;

  // Any step that fails leaves `remote` null, and that is what `main` tests before it measures.
  // The server's callback captures `this`; a Served can be neither copied nor moved, so the
  // pointer holds for the server's life.
  explicit Served(const json& scene)
      : desktop(sim::Desktop::fromScene(scene, sim::ClockKind::virtual_)) {
    std::string why;
    dir = sim::makeRunDir(why);
    if (!dir.empty()) socket = sim::SocketFile::listen(dir + "/desktop.sock", why);
    if (!socket) return;
    server = std::make_unique<sim::Server>(socket->takeFd(), *desktop,
                                           [this](const json& r) { return desktop->control(r); });
    remote = connectRemoteDesktop(socket->path());
  }
  ~Served() {
    // Taken down from the client inwards: the connection goes before the server stops, and the
    // server before the desktop it refers to. rmdir removes only an empty directory, so it comes
    // after the socket file's owner is gone.
    remote.reset();
    if (server) server->stop();
    server.reset();
    socket.reset();
    if (!dir.empty()) ::rmdir(dir.c_str());
  }
};

// Starts from a new State each time, so no repetition can profit from what an earlier one left
// there.
json snapshot(Platform& p) {
  State state = initialState("snapshot");
  Context ctx{p, state, [] { return std::string(); }};
  return handle(ctx, "snapshot", json::object());
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering shows each row as it is finished, even when the output goes to a pipe or a
  // file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

  {
    // Both simulators live until the end of this block, so they are gone before the 200-entry pair
    // below starts.
    Served plain(sceneWith(json::object(), 12));
    Served web(sceneWith({{"web", {{"elements", 5000}}}}, 12));
    if (!plain.remote || !web.remote) {
      std::printf("no socket run\n");
      return 0;
    }
    std::printf("inspection through the socket (median of %d)\n", reps);
    std::printf("%-40s %-12s %8s %8s %9s %9s\n", "window", "read", "visited", "calls", "per elem",
                "ms");
    for (Served* s : {&plain, &web}) {
      const bool isWeb = s == &web;
      const WindowEntry win = windows(*s->remote, appElement(*s->remote)->el).all.front();
      int visited = 0;
      // Walks the plain remote, outside the counting wrapper, so that finding the divisor adds
      // nothing to the round trips counted below.
      walk(*s->remote, win.el, 0, 40, [&](const Visit&) { ++visited; });
      double ms[2], per[2];
      // `runs` also serves as the index: slot 0 of `ms` and `per` holds the element by element
      // reading, slot 1 the batched one.
      for (bool runs : {false, true}) {
        testing::RoundTrips counting(*s->remote, runs);
        // A single inspection is counted, apart from the timed ones, so `reads` belongs to one
        // pass and needs no division by `reps`.
        inspect(counting, win.el, win.title);
        // Timed through the same kind of wrapper, which alone decides how runs are read.
        testing::RoundTrips timed(*s->remote, runs);
        ms[runs] = msPer(reps, [&] { inspect(timed, win.el, win.title); });
        // For example, 5,500 reads over 5,000 visited elements come to 1.10.
        per[runs] = static_cast<double>(counting.reads) / visited;
        std::printf("%-40s %-12s %8d %8ld %9.2f %9.2f\n",
                    isWeb ? "web-style message area, 5000 elements" : "default (no web area)",
                    runs ? "batched" : "per element", visited, counting.reads.load(), per[runs],
                    ms[runs]);
      }
      // The default window is only printed, for comparison; the reported figures are those of the
      // web-style area.
      if (!isWeb) continue;
      bench::report(
          {"round trips per visited element, inspect with a 5000-element web area, "
           "batched",
           per[1], "trips", "per element", per[0], "<=1.2"});
      bench::report({"inspect with a 5000-element web area through the socket, batched, median",
                     ms[1], "ms", "per element", ms[0], "<60"});
    }
  }

  {
    Served all(sceneWith(json::object(), 200));
    Served virtualised(sceneWith({{"virtualList", {{"margin", 2}}}}, 200));
    if (!all.remote || !virtualised.remote) return 0;
    std::printf("\nsnapshot without recognition, 200 conversations (median of %d)\n", reps);
    const double every = msPer(reps, [&] { snapshot(*all.remote); });
    const double some = msPer(reps, [&] { snapshot(*virtualised.remote); });
    // One more snapshot of each, outside the timing, to show how many entries each reading
    // returned beside its time.
    const json a = snapshot(*all.remote), b = snapshot(*virtualised.remote);
    std::printf("%-40s %6zu entries %9.2f ms\n", "every entry in the tree", a["convs"].size(),
                every);
    std::printf("%-40s %6zu entries %9.2f ms\n", "virtualised list", b["convs"].size(), some);
    bench::report({"snapshot of a 200-entry virtualised list through the socket, median", some,
                   "ms", "every entry in the tree", every, "<15"});
  }
  return 0;
}
