// The simulator socket's figures, each beside the same work in-process on the
// same scene: one attribute read, one batched read of six attributes, the
// inspection walk of the default reception window and the whole acquisition
// of it (round trips and time); and this machine's floor, a bare ping-pong of
// a few bytes between two threads over a Unix socket pair.
//   build/bench/bench_remote [reads] [walks]
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backends/remote.h"
#include "base/outcome.h"
#include "desktop/catalogue.h"
#include "figure.h"
#include "processes.h"
#include "reception/acquire.h"
#include "reception/inspect.h"
#include "seam/platform_wrapper.h"
#include "sim/desktop.h"

namespace {

using namespace dunlin;
using Clock = std::chrono::steady_clock;

// Every call through the seam, counted: through the socket each is one round trip.
class Counting final : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  // Public so that `main` can reset it between finding a window and running the work on it.
  // Methods not overridden in this class leave it as it is.
  long calls = 0;
  AxRead copyAttribute(const Element& el, std::string_view name) override {
    ++calls;
    return PlatformWrapper::copyAttribute(el, name);
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    // Counts one however many names are asked for, which is what sets the batched row apart from
    // six single reads.
    ++calls;
    return PlatformWrapper::copyAttributes(el, names);
  }
  AxActions copyActionNames(const Element& el) override {
    ++calls;
    return PlatformWrapper::copyActionNames(el);
  }
  Element applicationElement(std::int32_t pid) override {
    ++calls;
    return PlatformWrapper::applicationElement(pid);
  }
  bool axTrusted() override {
    ++calls;
    return PlatformWrapper::axTrusted();
  }
  std::vector<RunningApp> runningApplications(std::string_view id) override {
    ++calls;
    return PlatformWrapper::runningApplications(id);
  }
  std::optional<std::string> frontmostBundleId() override {
    ++calls;
    return PlatformWrapper::frontmostBundleId();
  }
};

struct Figures {
  double median = 0, p90 = 0;  // microseconds
};

// Runs `work` `n` times, each timed on its own. `n` must be at least 1, as both figures index the
// sorted list: with 200 runs the median is index 100 and the p90 index 180.
Figures time(int n, const std::function<void()>& work) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Clock::time_point t0 = Clock::now();
    work();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 9 / 10]};
}

// Times a 40-byte request answered by 16 bytes, with no work between, as the least a socket round
// trip can cost here. Returns zeros when no socket pair can be made.
Figures pingPong(int n) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
  std::thread echo([&] {
    char b[64];
    // Ends when read returns 0, which the shutdown of the other end brings about once the timing
    // is over.
    while (::read(fds[1], b, sizeof b) > 0) {
      if (::write(fds[1], b, 16) != 16) break;
    }
  });
  char b[64] = {};
  Figures f = time(n, [&] {
    if (::write(fds[0], b, 40) == 40) {
      [[maybe_unused]] ssize_t r = ::read(fds[0], b, sizeof b);
    }
  });
  ::shutdown(fds[0], SHUT_RDWR);
  // The thread still uses `fds[1]` until it has ended, so the join has to come before the
  // descriptors are closed.
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
  return f;
}

// Holds a reference, so the platform must outlive it; in `main` both do.
struct Side {
  const char* name;
  Platform& p;
};

// Gives an empty Element both when the app is not found and when it has no reception window, so
// callers need no separate case.
Element receptionWindow(Platform& p) {
  std::optional<App> app = appElement(p);
  if (!app) return {};
  return windows(p, app->el).reception().value_or(Element{});
}

}  // namespace

int main(int argc, char** argv) {
  int reads = argc > 1 ? std::atoi(argv[1]) : 20000;
  int walks = argc > 2 ? std::atoi(argv[2]) : 200;
  ::bench::Simulator sim(std::filesystem::path(DUNLIN_BIN).parent_path() / "dunlin-sim");
  std::unique_ptr<Platform> remote = connectRemoteDesktop(sim.socket());
  std::unique_ptr<sim::Desktop> local =
      sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  if (!remote) {
    std::fprintf(stderr, "bench_remote: nothing answers at %s\n", sim.socket().c_str());
    return 1;
  }
  std::printf("%u cores; medians (p90) in microseconds, %d reads, %d walks\n\n",
              std::thread::hardware_concurrency(), reads, walks);
  std::printf("%-40s %22s %22s %12s\n", "", "in-process", "through the socket", "round trips");
  // Taken with as many repetitions as the single reads, whose socket medians are reported beside
  // it.
  Figures floor = pingPong(reads);
  std::printf("%-40s %22s %13.1f (%5.1f) %12d\n", "floor: bare socket ping-pong", "-", floor.median,
              floor.p90, 1);

  const std::string_view six[] = {"AXRole",  "AXSubrole",  "AXTitle",
                                  "AXValue", "AXPosition", "AXSize"};
  struct Row {
    const char* name;
    int n;
    // Takes the platform as an argument, so that the same work runs unchanged in-process, through
    // the socket and through the counting wrapper.
    std::function<void(Platform&, const Element&)> work;
  };
  const Row rows[] = {
      {"one attribute read", reads,
       [](Platform& p, const Element& w) { p.copyAttribute(w, "AXRole"); }},
      {"one batched read of six attributes", reads,
       [&](Platform& p, const Element& w) { p.copyAttributes(w, six); }},
      {"inspection walk of the reception window", walks,
       [](Platform& p, const Element& w) { inspect(p, w, "小鹿旗舰店:客服01-接待中心"); }},
      {"acquisition of the reception window", walks,
       [](Platform& p, const Element&) {
         // `Done` is caught so that an acquisition that ends by throwing it still counts as a
         // finished run, and the timing loop goes on.
         try {
           reception(p);
         } catch (const Done&) {
         }
       }},
  };
  // One capture of the reception window at its pixel scale: the largest reply.
  auto capture = [](Platform& p, const Element&) {
    ShareableContent c = p.shareableContent();
    for (const ShareableWindow& w : c.windows) {
      if (!w.title || w.title->find("接待中心") == std::string::npos) continue;
      // The frame is multiplied by the scale to get pixels: 800 by 600 at scale 2 asks for 1600 by
      // 1200. Fractions are cut off.
      double s = p.pixelScale(w);
      p.captureWindow(w, static_cast<int>(w.frame.w() * s), static_cast<int>(w.frame.h() * s));
      return;
    }
  };
  for (const Row& row : rows) {
    Figures f[2];
    long trips = 0;
    // The order fixes the indices used below: `f[0]` is in-process, `f[1]` the socket.
    Side sides[] = {{"in-process", *local}, {"socket", *remote}};
    for (int s = 0; s < 2; ++s) {
      Counting counted(sides[s].p);
      Element win = receptionWindow(counted);
      // Forgets the calls spent on finding the window, so that `trips` covers the row's own work
      // alone.
      counted.calls = 0;
      row.work(counted, win);
      // The second pass overwrites the first, so the count printed is the one taken through the
      // socket.
      trips = counted.calls;
      // Timed on the platform itself, without the wrapper, so that counting adds nothing to the
      // figures.
      f[s] = time(row.n, [&] { row.work(sides[s].p, win); });
    }
    std::printf("%-40s %13.1f (%5.1f) %13.1f (%5.1f) %12ld\n", row.name, f[0].median, f[0].p90,
                f[1].median, f[1].p90, trips);
    // Rows repeated `reads` times are the single calls, kept in microseconds beside the floor; the
    // longer walks are divided by 1000 and reported in milliseconds.
    if (row.n == reads)  // one round trip each
      dunlin::bench::report({std::string("socket: ") + row.name + ", median", f[1].median, "us",
                             "bare socket ping-pong", floor.median, "<30"});
    else
      dunlin::bench::report({std::string("socket: ") + row.name + ", median", f[1].median / 1000,
                             "ms", "the same in-process", f[0].median / 1000,
                             row.name[0] == 'i' ? "<20" : ""});
    dunlin::bench::report(
        {std::string("round trips: ") + row.name, double(trips), "trips", "", 0, ""});
  }
  Figures shot[2];
  Platform* both[] = {local.get(), remote.get()};
  // A tenth of the walks, but at least 3: 200 walks give 20 captures, 10 walks still give 3.
  for (int s = 0; s < 2; ++s)
    shot[s] = time(std::max(walks / 10, 3), [&] { capture(*both[s], {}); });
  // The 3 is written out because `capture` runs outside the counting wrapper; it stands for its
  // calls to shareableContent, pixelScale and captureWindow.
  std::printf("%-40s %13.0f (%5.0f) %13.0f (%5.0f) %12d\n", "capture of the reception window",
              shot[0].median, shot[0].p90, shot[1].median, shot[1].p90, 3);
  dunlin::bench::report({"socket: capture of the reception window, median", shot[1].median / 1000,
                         "ms", "the same in-process", shot[0].median / 1000, ""});
  return 0;
}
