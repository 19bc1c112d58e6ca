// Text recognition on a drawn reception window with known text: character
// accuracy and time per region of our warm engines, beside the `tesseract`
// command line on the same region images in the same run; resident memory of
// a one-shot reading and over many warm readings.
//
//   build/bench/bench_vision_recognition [--runs N] [--up U] [--scale S]
//       [--lang L] [--psm P] [--no-stretch] [--no-resolution] [--no-cli]
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/vision_chat_scene.h"
#include "../tests/vision_screenshot_desktop.h"
#include "../tests/vision_scoring.h"
#include "host/capture_lock.h"
#include "vision/image_cut.h"
#include "vision/image_scale.h"
#include "vision/ocr.h"
#include "vision/screenshot_read.h"
#include "vision/tesseract_recognizer.h"

using namespace dunlin;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

long rssKb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool writePng(const Bitmap& b, const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = b.width;
  img.height = b.height;
  img.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&img, path.c_str(), 0, b.rgba.data(), 0, nullptr) != 0;
}

// The command line's lines (from its TSV: words grouped by block, paragraph
// and line), boxes mapped from the image's pixels into window points.
std::vector<Line> cliLines(const std::string& tsv, const Rect& shown, double ppp) {
  std::istringstream in(tsv);
  std::string row;
  std::getline(in, row);  // header
  std::map<std::tuple<int, int, int>, Line> lines;
  std::vector<std::tuple<int, int, int>> order;
  while (std::getline(in, row)) {
    std::vector<std::string> f;
    std::istringstream cells(row);
    for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
    if (f.size() < 12 || f[0] != "5") continue;
    std::string text = f[11];
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    auto key = std::make_tuple(std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]));
    const double l = std::stod(f[6]) / ppp + shown.x, t = std::stod(f[7]) / ppp + shown.y;
    const double w = std::stod(f[8]) / ppp, h = std::stod(f[9]) / ppp;
    auto [it, fresh] = lines.try_emplace(key, Line{"", 0, Rect{l, t, w, h}});
    if (fresh) order.push_back(key);
    else it->second.box = unite(it->second.box, Rect{l, t, w, h});
    it->second.text += text;
  }
  std::vector<Line> out;
  for (auto& k : order) out.push_back(lines[k]);
  return out;
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  double up = 2, scale = 2;
  bool cli = true;
  TesseractOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--runs") runs = std::stoi(next());
    else if (a == "--up") up = std::stod(next());
    else if (a == "--scale") scale = std::stod(next());
    else if (a == "--lang") options.languages = next();
    else if (a == "--psm") options.pageSegMode = std::stoi(next());
    else if (a == "--no-stretch") options.stretchLevels = false;
    else if (a == "--no-resolution") options.sourceResolution = false;
    else if (a == "--no-cli") cli = false;
  }
  std::printf("options: lang %s, psm %d, stretch %s, resolution %s, scale %g, up %g\n",
              options.languages.c_str(), options.pageSegMode, options.stretchLevels ? "on" : "off",
              options.sourceResolution ? "on" : "off", scale, up);

  const testing::ChatScene scene = testing::chatScene(scale);
  CaptureRequest request{scene.regions, up, {}};

  // One-shot: a fresh process makes its engines, reads all regions once, ends.
  {
    int pipeFd[2];
    if (pipe(pipeFd) == 0) {
      pid_t child = fork();
      if (child == 0) {
        auto t = Clock::now();
        CaptureResult r = readScreenshot(scene.picture.image, scale, request,
                                         makeTesseractPool(options));
        double ms = msSince(t);
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        dprintf(pipeFd[1], "%.0f %ld %s", ms, ru.ru_maxrss, r.error ? r.error->c_str() : "");
        _exit(0);
      }
      close(pipeFd[1]);
      char buf[256] = {};
      ssize_t n = read(pipeFd[0], buf, sizeof buf - 1);
      (void)n;
      close(pipeFd[0]);
      waitpid(child, nullptr, 0);
      double ms = 0;
      long kb = 0;
      std::sscanf(buf, "%lf %ld", &ms, &kb);
      std::printf("one-shot (cold engines, 3 regions): %.0f ms, peak RSS %.1f MB\n", ms, kb / 1024.0);
    }
  }

  std::shared_ptr<RecognizerPool> pool = makeTesseractPool(options);
  CaptureResult warm = readScreenshot(scene.picture.image, scale, request, pool);  // warms up
  if (warm.error) std::printf("error: %s\n", warm.error->c_str());

  // Accuracy per region, ours.
  std::printf("\n%-6s %10s %12s %12s %12s\n", "region", "chars", "ours acc", "cli acc", "cli ms");
  double cliTotal = 0;
  for (const auto& [name, region] : scene.regions) {
    testing::Score ours = testing::score(scene.picture.truth, warm.lines[name], region);
    double cliAcc = 0, cliMs = 0;
    if (cli) {
      const Rect p{region.x * scale, region.y * scale, region.width * scale, region.height * scale};
      std::optional<Bitmap> cut = cutBitmap(scene.picture.image, p);
      std::optional<Bitmap> big =
          up > 1 ? scaleBitmap(*cut, int(cut->width * up), int(cut->height * up)) : cut;
      std::string file = "/tmp/dunlin-vision/region-" + name + ".png";
      writePng(*big, file);
      auto t = Clock::now();
      std::string tsv = run("tesseract " + file + " stdout -l " + options.languages + " --psm " +
                            std::to_string(options.pageSegMode) + " tsv 2>/dev/null");
      cliMs = msSince(t);
      cliTotal += cliMs;
      cliAcc = testing::score(scene.picture.truth, cliLines(tsv, region, scale * (up > 1 ? up : 1)),
                              region)
                   .accuracy();
    }
    std::printf("%-6s %10zu %11.2f%% %11.2f%% %12.0f\n", name.c_str(), ours.truthChars,
                100 * ours.accuracy(), 100 * cliAcc, cliMs);
    if (std::getenv("DUNLIN_BENCH_SHOW"))
      for (const Line& l : warm.lines[name]) std::printf("    %.2f %s\n", l.conf, l.text.c_str());
  }

  // Warm serve-mode captures: all three regions in parallel, through the
  // same call a snapshot makes, on a desktop that returns the drawn window.
  testing::ScreenshotDesktop desktop;
  desktop.content.windows = {{1, std::string("com.taobao.Aliworkbench"),
                              std::string("接待中心"), true, {0, 0, 1200, 800}}};
  desktop.scale = scale;
  desktop.shot.image = scene.picture.image;
  State state = initialState("serve");
  state.serveMode = true;
  state.captureLockPath = "/tmp/dunlin-vision/bench.lock";
  state.lifeLock = tryCaptureLock(state.captureLockPath);
  state.recognizers = pool;
  std::vector<double> times;
  std::printf("\nwarm readings (RSS samples, MB):");
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    OcrResult r = ocr(desktop, state, scene.regions, up, {});
    times.push_back(msSince(t));
    if (r.error) std::printf("error: %s\n", r.error->c_str());
    if (i % std::max(1, runs / 10) == 0) std::printf(" %.0f", rssKb() / 1024.0);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf(" %.0f\n", rssKb() / 1024.0);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("warm 3 regions (serve-mode capture): median %.0f ms (min %.0f, max %.0f) over %d; peak RSS %.1f MB\n",
              median, times.front(), times.back(), runs, ru.ru_maxrss / 1024.0);
  if (cli)
    std::printf("command line, 3 regions one after another: %.0f ms; ratio %.2f\n", cliTotal,
                median / cliTotal);
}
