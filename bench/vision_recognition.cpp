// Text recognition with known ground truth: the simulator's default reception
// window (regions as the snapshot command finds them) and a drawn chat window
// of our own (faint grey timestamps, blue bubbles, an order panel). For each:
// character accuracy per region of the band reading captures use, beside the
// whole-region reading of before (one engine on the region enlarged by "up")
// and the `tesseract` command line on the same region images in the same
// run; then
// the warm three-region capture time, and resident memory of a one-shot
// snapshot and of a serve process over many captures.
//
//   build/bench/bench_vision_recognition [--runs N] [--up U] [--lang L]
//       [--latin L] [--psm P] [--no-hide] [--no-stretch] [--no-resolution] [--no-cli]
//       [--show] (print every recognised line)
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/side_scenes.h"
#include "../tests/vision_chat_scene.h"
#include "../tests/vision_scoring.h"
#include "../tests/vision_screenshot_desktop.h"
#include "commands/capture_lock.h"
#include "commands/capture_policy.h"
#include "desktop.h"
#include "figure.h"
#include "host/dispatch.h"
#include "vision/image_cut.h"
#include "vision/image_scale.h"
#include "vision/ocr.h"
#include "vision/tesseract_recognizer.h"

using namespace dunlin;
using Clock = std::chrono::steady_clock;
using Truth = std::vector<std::pair<std::string, Rect>>;

namespace {

// Settings from the command line, shared by every measurement. `runs` is the number of captures in
// the serve memory test, and a tenth of it is used for the warm timing. The external command is
// given only the languages and the page segmentation mode of `engine`; `up` reaches it through the
// enlarged picture it reads.
struct Options {
  int runs = 200;
  double up = 2;
  bool cli = true, show = false;
  TesseractOptions engine;
  std::string latin = "eng";  // the second reading's model
};

// A way of reading the regions, beside the one captures use.
struct Route {
  std::string name;
  std::shared_ptr<RecognizerPool> pool;
  std::unique_ptr<State> state;  // the lock policy's
  CaptureLockPolicy lock{};
  // The first reading, kept for scoring; the timed readings later on are thrown away.
  OcrResult read;
};

// Takes its own copy, as sorting would otherwise reorder the caller's samples. With an even count
// it gives the upper of the two middle values: 1, 2, 3, 4 gives index 2, which is 3. No samples
// give 0.
double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The second number in statm is the resident size in pages, so it is multiplied by the page size:
// 25600 pages of 4096 bytes are 100 MB. If the file cannot be read the result is 0.
double rssMb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Linux gives ru_maxrss in kilobytes, hence the single division by 1024. The value is a high-water
// mark that never falls again, which is why each memory figure is taken in a child process of its
// own.
double peakMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

// Runs `work` in a child process and gives back the text it returned.
template <class F>
std::string inChild(F&& work) {
  std::fflush(stdout);  // nothing of ours twice
  int fd[2];
  if (pipe(fd) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    close(fd[0]);
    const std::string text = work();
    (void)!write(fd[1], text.data(), text.size());
    // Leaves without running exit handlers or destructors, which belong to objects the parent
    // still owns.
    _exit(0);
  }
  // The parent has to give up its own write end, or the read loop below would never see the end of
  // the stream.
  close(fd[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  close(fd[0]);
  // Waiting comes after the pipe is drained: a child blocked on a full pipe could not exit, and
  // both processes would hang.
  waitpid(child, nullptr, 0);
  return text;
}

// Expects 8-bit RGBA with no padding between rows: the stride of 0 tells libpng that each row
// follows the last directly. True means the file was written.
bool writePng(const Bitmap& b, const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = b.width;
  img.height = b.height;
  img.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&img, path.c_str(), 0, b.rgba.data(), 0, nullptr) != 0;
}

// Collects standard output until the command closes it. The exit status is not looked at, so a
// command that fails without printing looks the same as one with nothing to say: an empty string.
std::string runCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// The command line's lines from its TSV (words grouped by block, paragraph
// and line), boxes mapped from the region image's pixels into window points.
std::vector<Line> cliLines(const std::string& tsv, const Rect& shown, double ppp) {
  std::istringstream in(tsv);
  std::string row;
  std::getline(in, row);  // header
  std::map<std::tuple<int, int, int>, Line> lines;
  // The map is sorted by its key, so the order in which lines first appear is kept separately and
  // used for the result.
  std::vector<std::tuple<int, int, int>> order;
  while (std::getline(in, row)) {
    std::vector<std::string> f;
    std::istringstream cells(row);
    for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
    // Only rows of level 5 are words; pages, blocks, paragraphs and lines have rows too, without
    // text. The size test comes first because the later ones index into the cells, and blank words
    // are dropped so that they do not widen a line's box.
    if (f.size() < 12 || f[0] != "5" || f[11].find_first_not_of(' ') == std::string::npos) continue;
    auto key = std::make_tuple(std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]));
    const Rect box{std::stod(f[6]) / ppp + shown.x, std::stod(f[7]) / ppp + shown.y,
                   std::stod(f[8]) / ppp, std::stod(f[9]) / ppp};
    // The first word of a line creates it with that word's box, and later words only stretch the
    // box. Words at 10 to 30 and at 40 to 70 end up as one box from 10 to 70. Confidence stays 0,
    // as the column is not read.
    auto [it, fresh] = lines.try_emplace(key, Line{"", 0, box});
    if (fresh)
      order.push_back(key);
    else
      it->second.box = unite(it->second.box, box);
    // Words are joined without a space between them, even where the command line split them.
    it->second.text += f[11];
  }
  std::vector<Line> out;
  for (auto& k : order) out.push_back(lines[k]);
  return out;
}

// A truth line's text as recognition reports it: emoji are left out.
std::string withoutEmoji(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the UTF-8 sequence, and the mask below keeps its payload
    // bits: 0x1f, 0x0f or 0x07 for two, three or four bytes. F0 9F 98 80 thus becomes 0x1f600,
    // which falls in the first emoji range. A sequence cut off by the end of the text is decoded
    // from the bytes there are.
    const std::size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0xff >> (n + 1));
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    // Besides the pictures themselves, the variation selector (fe0f) and the zero-width joiner
    // (200d) go too, or they would stay behind as invisible characters that count as truth.
    const bool emoji = (cp >= 0x1f000 && cp <= 0x1faff) || (cp >= 0x2600 && cp <= 0x27bf) ||
                       cp == 0xfe0f || cp == 0x200d;
    if (!emoji) out.append(text, i, n);
    i += n;
  }
  return out;
}

// A serve-mode process state of its own, holding a capture lock of its own.
State serveState(const std::string& lockName) {
  State s = initialState("serve");
  s.serveMode = true;
  s.captureLockPath = "/tmp/dunlin-vision-bench-" + lockName + ".lock";
  s.lifeLock = tryCaptureLock(s.captureLockPath);
  return s;
}

// One scene: accuracy per region (ours and the command line's), then the
// warm capture of all regions.
void measure(const char* title, Platform& desktop, const Bitmap& window, double scale,
             const Regions& regions, const Truth& truth, const Options& o) {
  std::printf("\n== %s: %dx%d pixels at %g px/pt, up %g\n", title, window.width, window.height,
              scale, o.up);
  std::shared_ptr<RecognizerPool> pool = makeReadingPool(false, o.engine, o.latin);
  // The first letter of the title tells the two scenes apart here and below: "s" for the
  // simulator, anything else for the drawn one. This lock is held until the end of the function
  // because the warm captures use the same state.
  State state = serveState(title[0] == 's' ? "sim" : "drawn");
  const CaptureLockPolicy lock = captureLockPolicy(state);
  // This reading is the one scored; it also takes the cost of loading the models, which keeps that
  // cost out of the timings further down.
  OcrResult first = ocr(desktop, pool, lock, regions, o.up, {});  // warms the engines
  if (first.error) std::printf("error: %s\n", first.error->c_str());
  State wholeState = serveState(title[0] == 's' ? "sim-whole" : "drawn-whole");
  OcrResult whole =
      ocr(desktop, makeTesseractPool(o.engine), captureLockPolicy(wholeState), regions, o.up, {});
  if (whole.error) std::printf("error: %s\n", whole.error->c_str());
  // The whole-region reading is scored but not timed, so its lock can go at once.
  releaseCaptureLock(wholeState.lifeLock);
  // The other routes to signs the Chinese model cannot write: bands read by
  // the Chinese model alone, and every band read by both models at once.
  TesseractOptions both = o.engine;
  // Tesseract takes several languages joined by "+" and loads them into one engine, unlike the
  // separate second reading that `latin` names for the pool captures use.
  both.languages = o.engine.languages + "+" + o.latin;
  std::vector<Route> routes(2);
  routes[0].name = "chi only";
  routes[0].pool = makeReadingPool(false, o.engine, "");
  routes[1].name = "chi+" + o.latin;
  routes[1].pool = makeReadingPool(false, both, "");
  for (Route& r : routes) {
    r.state = std::make_unique<State>(
        serveState(std::string(title[0] == 's' ? "sim-" : "drawn-") + r.name));
    r.lock = captureLockPolicy(*r.state);
    r.read = ocr(desktop, r.pool, r.lock, regions, o.up, {});
    if (r.read.error) std::printf("%s: error: %s\n", r.name.c_str(), r.read.error->c_str());
  }

  std::printf("%-6s %6s %10s %10s %10s %10s %10s %10s\n", "region", "chars", "bands", "whole",
              routes[0].name.c_str(), routes[1].name.c_str(), "cli", "cli ms");
  double cliTotal = 0;
  for (const auto& [name, region] : regions) {
    testing::Score ours = testing::score(truth, first.lines[name], region);
    testing::Score wholeScore = testing::score(truth, whole.lines[name], region);
    std::vector<testing::Score> routeScores;
    for (Route& r : routes)
      routeScores.push_back(testing::score(truth, r.read.lines[name], region));
    double cliAcc = 0, cliMs = 0;
    if (o.cli) {
      // Regions are in window points and the bitmap in pixels, so the cut is scaled first: 300
      // points at scale 2 are 600 pixels, and an `up` of 2 makes them 1200. cliLines() divides by
      // the product, 4, and arrives at 300 points again.
      std::optional<Bitmap> cut = cutBitmap(window, {region.x * scale, region.y * scale,
                                                     region.width * scale, region.height * scale});
      // An `up` of 1 or less leaves the picture at its own size. The clamped value, not o.up, also
      // goes into the box mapping below; otherwise the boxes would no longer fit the truth.
      const double up = o.up > 1 ? o.up : 1;
      std::optional<Bitmap> big =
          up > 1 ? scaleBitmap(*cut, int(cut->width * up), int(cut->height * up)) : cut;
      const std::string file = "/tmp/dunlin-vision-bench-" + name + ".png";
      writePng(*big, file);
      // The clock starts once the picture is on disk, so the time covers starting the process,
      // loading the model and reading, but not writing the PNG.
      auto t = Clock::now();
      // The command line as a user runs it: its own OpenMP settings.
      std::string tsv = runCommand("env -u OMP_THREAD_LIMIT tesseract " + file + " stdout -l " +
                                   o.engine.languages + " --psm " +
                                   std::to_string(o.engine.pageSegMode) + " tsv 2>/dev/null");
      cliMs = msSince(t);
      cliTotal += cliMs;
      cliAcc = testing::score(truth, cliLines(tsv, region, scale * up), region).accuracy();
    }
    std::printf("%-6s %6zu %9.2f%% %9.2f%% %9.2f%% %9.2f%% %9.2f%% %10.0f\n", name.c_str(),
                ours.truthChars, 100 * ours.accuracy(), 100 * wholeScore.accuracy(),
                100 * routeScores[0].accuracy(), 100 * routeScores[1].accuracy(), 100 * cliAcc,
                cliMs);
    bench::report({std::string("character accuracy, ") + title + ", " + name, 100 * ours.accuracy(),
                   "%", "whole-region reading (before)", 100 * wholeScore.accuracy(),
                   name == "msgs" && title[0] == 's' ? ">=98" : ">=1x"});
    bench::report({std::string("character accuracy, ") + title + ", " + name +
                       ", bands by the Chinese model alone",
                   100 * routeScores[0].accuracy(), "%", "", 0, ""});
    bench::report(
        {std::string("character accuracy, ") + title + ", " + name + ", every band by both models",
         100 * routeScores[1].accuracy(), "%", "", 0, ""});
    if (o.cli)
      bench::report({std::string("character accuracy, ") + title + ", " + name + ", command line",
                     100 * cliAcc, "%", "", 0, ""});
    if (o.show) {
      for (const Line& l : first.lines[name]) std::printf("    %.2f %s\n", l.conf, l.text.c_str());
      std::printf("  whole:\n");
      for (const Line& l : whole.lines[name]) std::printf("    %.2f %s\n", l.conf, l.text.c_str());
      for (Route& r : routes) {
        std::printf("  %s:\n", r.name.c_str());
        for (const Line& l : r.read.lines[name])
          std::printf("    %.2f %s\n", l.conf, l.text.c_str());
      }
    }
  }

  // Warm captures, the routes taking turns so that a change of the machine's
  // load falls on all of them.
  const int runs = std::max(1, o.runs / 10);
  std::vector<double> times;
  std::vector<std::vector<double>> routeTimes(routes.size());
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    ocr(desktop, pool, lock, regions, o.up, {});
    times.push_back(msSince(t));
    // Each route runs once per round, right after the reading captures use, with a clock of its
    // own.
    for (std::size_t k = 0; k < routes.size(); ++k) {
      t = Clock::now();
      ocr(desktop, routes[k].pool, routes[k].lock, regions, o.up, {});
      routeTimes[k].push_back(msSince(t));
    }
  }
  // Only now, after the last timed reading, may the routes' locks be released.
  for (Route& r : routes) releaseCaptureLock(r.state->lifeLock);
  const double median = medianOf(times);
  std::printf("warm capture of all %zu regions: median %.0f ms over %d", regions.size(), median,
              runs);
  for (std::size_t k = 0; k < routes.size(); ++k)
    std::printf("; %s %.0f ms", routes[k].name.c_str(), medianOf(routeTimes[k]));
  if (o.cli)
    std::printf("; command line one after another: %.0f ms; ratio %.2f", cliTotal,
                median / cliTotal);
  std::printf("\n");
  bench::report({std::string("warm capture of all regions, ") + title + ", median", median, "ms",
                 "command line, one region after another", cliTotal, "<=0.6x"});
  bench::report({std::string("warm capture of all regions, ") + title + ", median", median, "ms",
                 "bands by the Chinese model alone", medianOf(routeTimes[0]), ""});
  bench::report({std::string("warm capture of all regions, ") + title + ", median", median, "ms",
                 "every band by both models", medianOf(routeTimes[1]), ""});
  releaseCaptureLock(state.lifeLock);
}

// The message region of generated scenes, one kind of message each (both
// sides, in a region of normal width) at 1, 2 and 3 pixels per point:
// character accuracy of the reading captures use, against the simulator's
// truth without its emoji.
void measureKinds(const Options& o) {
  std::printf("\n== generated message kinds, msgs\n%-14s %8s %8s %8s\n", "kind", "1x", "2x", "3x");
  // One pool serves all scenes, so the engines are not built anew for each kind and scale.
  std::shared_ptr<RecognizerPool> pool = makeReadingPool(false, o.engine, o.latin);
  State state = serveState("kinds");
  testing::Score all;
  for (const testing::MessageKind& kind : testing::messageKinds()) {
    std::printf("%-14s", kind.name);
    for (double scale : {1.0, 2.0, 3.0}) {
      auto desk = sim::Desktop::fromScene(
          testing::sideScene(kind, testing::regionWidths()[2], scale), sim::ClockKind::virtual_);
      // A short-lived state, used just to find the message region. Its lock is released right
      // after the snapshot so that the next scene can take the same name.
      State s = serveState("kinds-regions");
      Context ctx{*desk, s, {}};
      Outcome out = handle(ctx, "snapshot", nlohmann::json::object());
      releaseCaptureLock(s.lifeLock);
      // Without a message box there is nothing to compare; the scene adds neither characters nor
      // errors to the totals.
      if (!out.contains("msgBox")) continue;
      const auto& b = out["msgBox"];
      const Rect msgs{b[0].get<double>(), b[1].get<double>(), b[2].get<double>(),
                      b[3].get<double>()};
      Truth truth;
      const nlohmann::json drawn = desk->control({{"op", "truth"}, {"fresh", true}});
      for (const auto& l : drawn["lines"]) {
        const Rect box{l["box"][0].get<double>(), l["box"][1].get<double>(),
                       l["box"][2].get<double>(), l["box"][3].get<double>()};
        const std::string text = withoutEmoji(l["text"].get<std::string>());
        // A line made of emoji alone has no text left and is dropped, as are lines that lie wholly
        // outside the message region, which recognition is not shown.
        if (!text.empty() && !intersect(box, msgs).empty()) truth.push_back({text, box});
      }
      OcrResult read = ocr(*desk, pool, captureLockPolicy(state), {{"msgs", msgs}}, o.up, {});
      if (read.error) {
        std::printf(" error: %s", read.error->c_str());
        continue;
      }
      const testing::Score sc = testing::score(truth, read.lines["msgs"], msgs);
      // Characters and errors are summed rather than percentages averaged, so a long scene weighs
      // more in the overall accuracy than a short one.
      all.truthChars += sc.truthChars;
      all.errors += sc.errors;
      if (sc.truthChars)
        std::printf(" %7.2f%%", 100 * sc.accuracy());
      else
        std::printf(" %6s %zu", "stray", sc.errors);  // nothing to read: what was read anyway
      if (o.show)
        for (const Line& l : read.lines["msgs"])
          std::printf("\n    %.2f %s", l.conf, l.text.c_str());
    }
    std::printf("\n");
  }
  std::printf("all kinds: %zu characters, %zu errors\n", all.truthChars, all.errors);
  releaseCaptureLock(state.lifeLock);
  bench::report({"character accuracy, generated message kinds, msgs", 100 * all.accuracy(), "%", "",
                 0, ">=99.5"});
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the current one and moves the loop past it, so that a value is not
    // read as an option. At the end of the list it gives an empty string.
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--runs")
      o.runs = std::stoi(next());
    else if (a == "--up")
      o.up = std::stod(next());
    else if (a == "--lang")
      o.engine.languages = next();
    else if (a == "--latin")
      o.latin = next();
    else if (a == "--psm")
      o.engine.pageSegMode = std::stoi(next());
    else if (a == "--no-stretch")
      o.engine.stretchLevels = false;
    else if (a == "--no-hide")
      o.engine.hidePictures = false;
    else if (a == "--no-resolution")
      o.engine.sourceResolution = false;
    else if (a == "--no-cli")
      o.cli = false;
    else if (a == "--show")
      o.show = true;
  }
  std::printf(
      "engine: %s, page segmentation %d, pictures %s, levels stretch %s, source resolution %s\n",
      o.engine.languages.c_str(), o.engine.pageSegMode, o.engine.hidePictures ? "hidden" : "shown",
      o.engine.stretchLevels ? "on" : "off", o.engine.sourceResolution ? "on" : "off");

  // The simulator's default scene: regions from one snapshot, truth from it.
  std::unique_ptr<sim::Desktop> simDesktop =
      sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  Regions simRegions;
  // Used only if no window matches below; otherwise the desktop's own scale replaces it.
  double simScale = 2;
  Bitmap simWindow;
  Truth simTruth;
  {
    State s = serveState("regions");
    Context ctx{*simDesktop, s, {}};
    Outcome out = handle(ctx, "snapshot", nlohmann::json::object());
    // The snapshot names its boxes by key, each an array of x, y, width and height in points. A
    // region the snapshot did not find is left out of the map and so out of every measurement.
    for (auto [name, key] : {std::pair{"msgs", "msgBox"}, {"list", "listBox"}, {"side", "sideBox"}})
      if (out.contains(key)) {
        const auto& b = out[key];
        simRegions[name] =
            Rect{b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
      }
    releaseCaptureLock(s.lifeLock);
    ShareableContent content = simDesktop->shareableContent();
    for (const ShareableWindow& w : content.windows)
      if (w.title && w.title->ends_with("接待中心")) {
        // The frame is in points, so it is multiplied by the scale to ask for a picture at full
        // pixel size. The command line later reads regions cut from this picture.
        simScale = simDesktop->pixelScale(w);
        simWindow =
            simDesktop
                ->captureWindow(w, int(w.frame.width * simScale), int(w.frame.height * simScale))
                .image;
      }
    nlohmann::json t = simDesktop->control({{"op", "truth"}});
    for (const auto& l : t["lines"])
      simTruth.push_back({l["text"].get<std::string>(),
                          Rect{l["box"][0].get<double>(), l["box"][1].get<double>(),
                               l["box"][2].get<double>(), l["box"][3].get<double>()}});
  }
  // Memory, each in a fresh child process (the simulator runs in it too: its
  // own share is the RSS at the start, printed first).
  const std::vector<std::string> three = {"msgs", "list", "side"};
  // The memory runs come before measure(), while this process has not yet loaded any engine: a
  // child forked later would inherit those pages and start neither small nor cold.
  std::printf("\none-shot snapshot of 3 regions (cold engines): %s\n",
              inChild([&] {
                const double base = rssMb();
                State st = initialState("snapshot");
                st.captureLockPath = "/tmp/dunlin-vision-bench-oneshot.lock";
                Context ctx{*simDesktop, st, {}};
                auto t = Clock::now();
                // This goes through the command itself, as a one-shot call would. Of the options
                // only `up` is passed on; the language and engine switches do not affect this
                // figure.
                Outcome out = handle(ctx, "snapshot", nlohmann::json{{"ocr", three}, {"up", o.up}});
                char line[200];
                std::snprintf(line, sizeof line, "%.0f ms, RSS at start %.0f MB, peak %.0f MB %s",
                              msSince(t), base, peakMb(),
                              out.value("ocrError", std::string()).c_str());
                bench::report({"one-shot snapshot of 3 regions, peak RSS", peakMb(), "MB",
                               "RSS before it (the simulator's share)", base, "<400"});
                return std::string(line);
              }).c_str());
  std::printf(
      "serve process, %d captures of 3 regions: %s\n", o.runs,
      inChild([&] {
        std::string line = "RSS at start " + std::to_string(int(rssMb())) + " MB, then";
        State st = serveState("serve");
        const std::shared_ptr<RecognizerPool> pool = makeReadingPool(true, o.engine, o.latin);
        double afterFirst = 0;
        for (int i = 0; i < o.runs; ++i) {
          ocr(*simDesktop, pool, captureLockPolicy(st), simRegions, o.up, {});
          // The first capture loads the models, so memory after it is the baseline; any growth
          // beyond that comes from capturing again and again.
          if (i == 0) afterFirst = rssMb();
          // About ten samples over the run: with 200 captures, one after every twentieth, starting
          // with the first. Under 20 captures, each one is sampled.
          if (i % std::max(1, o.runs / 10) == 0) line += " " + std::to_string(int(rssMb()));
        }
        bench::report({"serve: RSS after " + std::to_string(o.runs) + " captures of 3 regions",
                       rssMb(), "MB", "RSS after the first", afterFirst, "<=1.1x"});
        bench::report({"serve: peak RSS over those captures", peakMb(), "MB", "", 0, "<400"});
        line +=
            " " + std::to_string(int(rssMb())) + "; peak " + std::to_string(int(peakMb())) + " MB";
        return line;
      }).c_str());

  measure("simulator default scene", *simDesktop, simWindow, simScale, simRegions, simTruth, o);

  const testing::ChatScene drawn = testing::chatScene(2);
  testing::ScreenshotDesktop drawnDesktop;
  // A single window of 1200 by 800 points. The scene is drawn at 2 pixels per point, and the same
  // 2 is passed to measure(), which needs it to turn regions into pixels.
  drawnDesktop.content.windows = {{1,
                                   std::string("com.taobao.Aliworkbench"),
                                   std::string("接待中心"),
                                   true,
                                   {0, 0, 1200, 800}}};
  // The desktop hands out the very picture that measure() cuts for the command line, so both
  // readers see the same pixels.
  drawnDesktop.shot.image = drawn.picture.image;
  measure("drawn chat scene", drawnDesktop, drawn.picture.image, 2, drawn.regions,
          drawn.picture.truth, o);

  measureKinds(o);
}
