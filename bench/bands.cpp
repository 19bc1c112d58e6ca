// Band recognition with its cache, on the simulator's default scene in
// process (virtual clock), each figure beside its reference from the same run:
// - a bot cycle: one new message arrives in the open conversation, then a
//   serve snapshot recognising "msgs", and one recognising "msgs" and "list";
//   reference: the same snapshots by a worker whose cache is off; each worker
//   in a child of its own; also with long lines read in pieces on the idle
//   engines (line_split.h, off by default), beside the same reference; also
//   with the window drawn before the look, as a workbench draws a message when
//   it arrives (the simulator draws at the first capture after a change);
// - an unchanged window: the same snapshot again, beside the cache-off one;
//   for scale, also the whole-region path of before and the screenshot alone;
// - a cold snapshot of all three regions in a fresh process on 4 processors,
//   beside the whole-region path of before (one engine per region, enlarged
//   as "up" asks), each in a child of its own;
// - resident memory of a serve worker over many cycles with a full cache, in a
//   fresh process.
// Agreement of band and whole-region text with the ground truth is in
// bench_vision_recognition.
//
// The cold snapshot and the bot cycle are also measured without the second
// reading of Latin lines (latin_reading.h), in the same run.
//
//   build/bench/bench_bands [--runs N] [--cycles N] [--cores N] [--latin L]
//       [--only cold|cycles|memory|unchanged|fresh] [--split 1]
//       (unchanged, fresh: one cached worker's snapshots of "msgs" alone, in
//       this process, to profile)
//       (--latin "": no second reading of Latin lines anywhere; --split 1:
//       long lines read in pieces wherever this process reads)
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "commands/capture_lock.h"
#include "desktop.h"
#include "figure.h"
#include "host/dispatch.h"
#include "vision/emoji_pieces.h"
#include "vision/line_split.h"
#include "vision/tesseract_recognizer.h"
#include "vision/window_choice.h"

using namespace dunlin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// User and system time of this process so far.
double processorMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double rssMb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The peak of this process image's resident memory (getrusage's would also
// count the parent's peak, from before the fork and the exec).
double peakMb() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

// Runs `work` in a child process and gives back what it returned (numbers;
// all -1 when the child gave nothing back).
template <class F>
auto inChild(F&& work) {
  using Result = decltype(work());
  Result v;
  std::fill_n(reinterpret_cast<double*>(&v), sizeof v / sizeof(double), -1.0);
  std::fflush(stdout);
  int fd[2];
  if (pipe(fd) != 0) return v;
  const pid_t child = fork();
  if (child == 0) {
    close(fd[0]);
    const Result r = work();
    (void)!write(fd[1], &r, sizeof r);
    std::fflush(stdout);
    _exit(0);
  }
  close(fd[1]);
  Result got;
  if (read(fd[0], &got, sizeof got) == sizeof got) v = got;
  close(fd[0]);
  waitpid(child, nullptr, 0);
  return v;
}

// A worker's state and the engines it reads with.
struct Worker {
  State state;
  std::shared_ptr<RecognizerPool> pool;
  int& lifeLock = state.lifeLock;
};

Worker workerState(const std::string& lockName, std::shared_ptr<RecognizerPool> pool,
                   bool serve = true) {
  State s = initialState(serve ? "serve" : "snapshot");
  s.serveMode = serve;
  s.captureLockPath = "/tmp/dunlin-bands-bench-" + lockName + ".lock";
  if (serve) s.lifeLock = tryCaptureLock(s.captureLockPath);
  return {std::move(s), std::move(pool)};
}

struct Scene {
  std::unique_ptr<sim::Desktop> desktop =
      sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  int sent = 0;
  // One more message from the buyer of the open conversation.
  void arrive() {
    const json r = desktop->control(
        {{"op", "set"},
         {"path", "/apps/0/windows/0/conversations/0/messages/-"},
         {"value",
          {{"from", "buyer"}, {"text", "第" + std::to_string(++sent) + "个问题：什么时候发货"}}}});
    if (!r.value("ok", false)) std::printf("new message refused: %s\n", r.dump().c_str());
  }
};

double snapshotMs(Scene& scene, Worker& worker, const std::vector<std::string>& regions,
                  std::string* error = nullptr) {
  Context ctx{*scene.desktop, worker.state, {}, worker.pool};
  auto t = Clock::now();
  Outcome out = handle(ctx, "snapshot", json{{"ocr", regions}});
  const double ms = msSince(t);
  if (out.contains("ocrError") && error) *error = out["ocrError"].get<std::string>();
  return ms;
}

// The desktop's screenshot of the reception window, as a capture takes it.
double screenshotMs(Scene& scene) {
  auto t = Clock::now();
  ShareableContent content = scene.desktop->shareableContent();
  if (std::optional<ShareableWindow> w = receptionWindow(content.windows)) {
    const double scale = scene.desktop->pixelScale(*w);
    scene.desktop->captureWindow(*w, static_cast<int>(w->frame.width * scale),
                                 static_cast<int>(w->frame.height * scale));
  }
  return msSince(t);
}

void restrictTo(int cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < cores; ++i) CPU_SET(i, &set);
  sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int runs = 10, cycles = 2000, cores = 4;
  std::string latin = "eng";
  std::string only;  // one part alone (to profile it); all when empty
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--latin") latin = argv[i + 1];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--cycles") cycles = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--cores") cores = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--only") only = argv[i + 1];
    if (a == "--split") setLineSplit(std::atoi(argv[i + 1]) != 0);
  }
  const std::vector<std::string> msgs = {"msgs"}, msgsList = {"msgs", "list"},
                                 three = {"msgs", "list", "side"};

  auto part = [&](const char* name) { return only.empty() || only == name; };

  // Cold: each path in fresh children restricted to `cores` processors: the
  // band path, the same without the second reading of Latin lines, and the
  // whole-region path. The whole-region path of before ran with one heap
  // arena for every thread; it is measured so, and also with the heap as
  // captures now shape it.
  if (part("cold")) {
    enum Path { bands, bandsAlone, bandsNotAhead, whole, wholeOneArena };
    std::vector<double> ms[5], cpu[5];
    for (int i = 0; i < std::max(1, runs / 2); ++i) {
      for (Path path : {bands, bandsAlone, bandsNotAhead, whole, wholeOneArena}) {
        const auto [wall, processor] = inChild([&] {
          restrictTo(cores);
          Scene scene;
          std::shared_ptr<RecognizerPool> pool =
              path == bands || path == bandsNotAhead ? makeReadingPool(false, {}, latin)
              : path == bandsAlone                   ? makeReadingPool(false, {}, "")
                                                     : makeTesseractPool();
          if (path == bandsNotAhead) pool->setWarmUp(nullptr);  // engines load as bands ask
          Worker s = workerState("cold", std::move(pool), false);
          if (path == wholeOneArena) mallopt(M_ARENA_MAX, 1);  // no thread has run yet
          std::string error;
          const double before = processorMs();
          const double t = snapshotMs(scene, s, three, &error);
          if (!error.empty()) std::printf("cold snapshot: %s\n", error.c_str());
          return std::array<double, 2>{t, processorMs() - before};
        });
        ms[path].push_back(wall);
        cpu[path].push_back(processor);
      }
    }
    const double b = median(ms[bands]), w = median(ms[whole]), w1 = median(ms[wholeOneArena]);
    std::printf(
        "cold one-shot snapshot of 3 regions on %d cores: bands %.0f ms (without the Latin "
        "reading %.0f ms; engines not started with the capture %.0f ms); whole regions %.0f ms "
        "(%.2fx), with one heap arena as before %.0f ms (%.2fx)\n",
        cores, b, median(ms[bandsAlone]), median(ms[bandsNotAhead]), w, b / w, w1, b / w1);
    std::printf(
        "  processor time of those snapshots: bands %.0f ms, whole regions %.0f ms, with one "
        "heap arena %.0f ms\n",
        median(cpu[bands]), median(cpu[whole]), median(cpu[wholeOneArena]));
    bench::report({"cold snapshot of 3 regions on " + std::to_string(cores) + " cores, bands", b,
                   "ms", "whole regions, one engine each, one heap arena (before)", w1, "<=0.4x"});
    bench::report({"cold snapshot of 3 regions on " + std::to_string(cores) + " cores, bands", b,
                   "ms", "whole regions, one engine each, this heap", w, "<=0.4x"});
    bench::report({"cold snapshot of 3 regions on " + std::to_string(cores) + " cores, bands", b,
                   "ms", "bands without the second reading of Latin lines", median(ms[bandsAlone]),
                   ""});
    bench::report({"cold snapshot of 3 regions on " + std::to_string(cores) + " cores, bands", b,
                   "ms", "bands, engines not started with the capture", median(ms[bandsNotAhead]),
                   ""});
  }

  // One cached worker's snapshots of "msgs", unchanged or after a new message,
  // in this process alone: a part to profile.
  if (only == "unchanged" || only == "fresh") {
    Scene scene;
    Worker w = workerState("profile", makeReadingPool(true, {}, latin));
    snapshotMs(scene, w, msgs);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      if (only == "fresh") scene.arrive();
      ms.push_back(snapshotMs(scene, w, msgs));
    }
    std::printf("\"msgs\" %s: median %.1f ms over %d snapshots\n", only.c_str(), median(ms), runs);
    releaseCaptureLock(w.lifeLock);
  }

  // Bot cycles: the cached worker and the cache-off one see the same window
  // (the same scene, the same messages arriving), each a serve worker in a
  // process of its own, as a worker is: several in one process would share
  // one heap, and what one leaves free would be given back while another
  // reads. For scale, the whole-region path of before the same way, and the
  // screenshot alone (the desktop's part of every snapshot).
  if (part("cycles")) {
    enum Kind { cachedBands, uncachedBands, wholeRegions, cachedSplit, cachedEmojiWhole };
    for (const auto* regions : {&msgs, &msgsList}) {
      // Medians of a snapshot after a new message, and of one again unchanged.
      auto cycle = [&](Kind kind) {
        return inChild([&] {
          if (kind == cachedSplit) setLineSplit(true);  // before the pool is made
          if (kind == cachedEmojiWhole) setEmojiPieces(false);
          Scene scene;
          Worker w = workerState("cycles", kind == wholeRegions
                                               ? makeTesseractPool()
                                               : makeReadingPool(kind != uncachedBands, {}, latin));
          std::string error;
          snapshotMs(scene, w, *regions);  // warm engines, a full first reading
          std::vector<double> fresh, same, shot, drawn, redraw;
          for (int i = 0; i < runs; ++i) {
            scene.arrive();
            fresh.push_back(snapshotMs(scene, w, *regions, &error));
            same.push_back(snapshotMs(scene, w, *regions, &error));
            shot.push_back(screenshotMs(scene));
            // A workbench draws a message as it arrives, before any bot
            // looks; the simulator draws it at the first capture after. The
            // cycle the worker pays is timed after that capture.
            scene.arrive();
            redraw.push_back(screenshotMs(scene));
            drawn.push_back(snapshotMs(scene, w, *regions, &error));
          }
          if (!error.empty()) std::printf("snapshot: %s\n", error.c_str());
          releaseCaptureLock(w.lifeLock);
          return std::array<double, 5>{median(fresh), median(same), median(shot), median(drawn),
                                       median(redraw)};
        });
      };
      const auto on = cycle(cachedBands), off = cycle(uncachedBands), whole = cycle(wholeRegions),
                 split = cycle(cachedSplit), emojiWhole = cycle(cachedEmojiWhole);
      const std::string name = regions->size() == 1 ? "\"msgs\"" : "\"msgs\" and \"list\"";
      std::printf(
          "%-24s new message: cache %6.1f ms, off %6.1f ms (%.2fx); unchanged: %6.1f ms, "
          "off %6.1f ms (%.3fx)\n",
          name.c_str(), on[0], off[0], on[0] / off[0], on[1], off[1], on[1] / off[1]);
      std::printf(
          "%-24s whole regions as before %6.1f ms (new message with the cache %.2fx, "
          "unchanged %.3fx); the screenshot alone %.1f ms\n",
          "", whole[0], on[0] / whole[0], on[1] / whole[1], on[2]);
      std::printf(
          "%-24s long lines read in pieces (off by default) %6.1f ms: %.2fx of the cache off, "
          "%.2fx of the cache alone\n",
          "", split[0], split[0] / off[0], split[0] / on[0]);
      std::printf("%-24s bands with emoji read whole %6.1f ms: %.3fx\n", "", emojiWhole[0],
                  on[0] / emojiWhole[0]);
      std::printf(
          "%-24s window drawn before the look (the drawing %.1f ms untimed): cache %6.1f ms, "
          "off %6.1f ms (%.2fx); long lines in pieces %6.1f ms (%.2fx)\n",
          "", on[4], on[3], off[3], on[3] / off[3], split[3], split[3] / off[3]);
      bench::report({"bot cycle, serve snapshot of " + name + ", one new message", on[0], "ms",
                     "the same with the cache off", off[0],
                     regions->size() == 1 ? "<=0.2x" : "<=0.25x"});
      bench::report({"bot cycle, serve snapshot of " + name +
                         ", one new message, window drawn before the look",
                     on[3], "ms", "the same with the cache off", off[3], "<=0.25x"});
      bench::report({"bot cycle, serve snapshot of " + name + ", one new message", on[0], "ms",
                     "bands with emoji read whole", emojiWhole[0], "<=1.05x"});
      bench::report({"bot cycle, serve snapshot of " + name +
                         ", one new message, long lines in pieces (off by default)",
                     split[0], "ms", "the same with the cache off", off[0], "<=0.25x"});
      bench::report({"serve snapshot of " + name + ", window unchanged", on[1], "ms",
                     "the same with the cache off", off[1], "<=0.05x"});
    }
  }

  // The bot cycle with and without the second reading of Latin lines, in a
  // child: the parent's heap stays as it was. The window is drawn anew with
  // each message before either looks (a screenshot taken untimed), so that
  // neither pays the redraw the first to look would pay for the other.
  if (part("cycles"))
    inChild([&] {
      Scene scene;
      Worker with = workerState("latin", makeReadingPool(true, {}, latin));
      Worker alone = workerState("alone", makeReadingPool(true, {}, ""));
      for (const auto* regions : {&msgs, &msgsList}) {
        snapshotMs(scene, with, *regions);
        snapshotMs(scene, alone, *regions);
        std::vector<double> on, onAlone;
        for (int i = 0; i < runs; ++i) {
          scene.arrive();
          screenshotMs(scene);
          on.push_back(snapshotMs(scene, with, *regions));
          onAlone.push_back(snapshotMs(scene, alone, *regions));
        }
        const std::string name = regions->size() == 1 ? "\"msgs\"" : "\"msgs\" and \"list\"";
        std::printf("%-24s new message: cache %6.1f ms; without the Latin reading %6.1f ms\n",
                    name.c_str(), median(on), median(onAlone));
        bench::report({"bot cycle, serve snapshot of " + name + ", one new message", median(on),
                       "ms", "the same without the second reading of Latin lines", median(onAlone),
                       ""});
      }
      releaseCaptureLock(with.lifeLock);
      releaseCaptureLock(alone.lifeLock);
      return 0.0;
    });

  // Memory: a worker over many cycles, its cache filling up and staying full.
  // In a process of its own: a child forked from this one would count the
  // pages this process's own workers left in its heap as the worker's.
  if (part("memory") && only.empty()) {
    std::fflush(stdout);
    const std::string n = std::to_string(cycles);
    const pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", argv[0], "--only", "memory", "--cycles", n.c_str(), "--latin",
            latin.c_str(), nullptr);
      _exit(127);
    }
    waitpid(child, nullptr, 0);
  } else if (part("memory")) {
    {
      Scene scene;
      Worker s = workerState("memory", makeReadingPool(true, {}, latin));
      double early = 0;
      std::string line = "RSS";
      auto t = Clock::now();
      for (int i = 0; i < cycles; ++i) {
        scene.arrive();
        snapshotMs(scene, s, msgsList);
        if (i == std::min(99, cycles - 1)) early = rssMb();
        if (i % std::max(1, cycles / 10) == 0) line += " " + std::to_string(int(rssMb()));
      }
      std::printf(
          "serve worker, %d cycles of \"msgs\" and \"list\" in %.0f s: %s %d MB; peak %.0f MB\n",
          cycles, msSince(t) / 1000, line.c_str(), int(rssMb()), peakMb());
      bench::report({"serve: RSS after " + std::to_string(cycles) + " bot cycles, cache full",
                     rssMb(), "MB", "RSS after 100 cycles", early, "<=1.1x"});
      bench::report({"serve: peak RSS over those cycles", peakMb(), "MB", "", 0, "<400"});
      releaseCaptureLock(s.lifeLock);
    }
  }
}
