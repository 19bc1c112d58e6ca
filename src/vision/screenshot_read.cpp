#include "vision/screenshot_read.h"

#include <cmath>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "vision/color_blocks.h"
#include "vision/image_cut.h"
#include "vision/jpeg_crop.h"

namespace dunlin {
namespace {

Rect scaled(const Rect& r, double s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

struct RegionJob {
  const std::string* name = nullptr;
  Rect shown;                 // the clamped region, window points
  bool onImage = false;       // false: nothing of the region is on the image
  std::optional<Bitmap> cut;  // until it is enlarged
  std::vector<Rect> blocks;
  Recognition recognition;
};

void work(RegionJob& job, Recognizer* engine, double scale, double up) {
  try {
    // The colour areas give the blocks and the pictures the reading hides:
    // found once for both.
    std::optional<std::vector<Rect>> areas;
    if (*job.name == "msgs") {
      areas = colourfulAreas(*job.cut, scale);
      job.blocks = colorBlocksOf(*areas, job.cut->width, scale, job.shown.x, job.shown.y);
    }
    if (!engine) {
      job.recognition.error = "text recognition unavailable";
      return;
    }
    const Bitmap cut = std::move(*job.cut);
    job.cut.reset();
    job.recognition = areas ? engine->recognizeRegionWithAreas(cut, scale, up, *job.name, *areas)
                            : engine->recognizeRegion(cut, scale, up, *job.name);
  } catch (const std::exception& e) {
    job.recognition = {std::string("text recognition failed: ") + e.what(), {}};
  }
}

}  // namespace

CaptureResult readScreenshot(const Bitmap& image, double scale, const CaptureRequest& request,
                             const std::shared_ptr<RecognizerPool>& pool) {
  CaptureResult out;
  const Rect whole{0, 0, static_cast<double>(image.width), static_cast<double>(image.height)};
  auto abandoned = [&] {
    if (!request.abandoned || !request.abandoned->load()) return false;
    out.error = "abandoned";
    return true;
  };

  for (const Rect& c : request.crops) {
    if (abandoned()) return out;
    const Rect p = intersect(scaled(c, scale), whole);
    std::optional<Bitmap> cut = p.empty() ? std::nullopt : cutBitmap(image, p);
    std::optional<std::string> url = cut ? jpegDataURL(*cut, cropMaxSide) : std::nullopt;
    out.crops.push_back(url ? std::move(*url) : std::string());
  }

  std::vector<RegionJob> jobs;
  std::size_t toRead = 0;
  for (const auto& [name, r] : request.regions) {
    RegionJob job;
    job.name = &name;
    const Rect p = intersect(scaled(r, scale), whole);
    if (!p.empty()) job.cut = cutBitmap(image, p);
    if (job.cut) {
      job.onImage = true;
      job.shown = scaled(p, 1 / scale);
      ++toRead;
    }
    jobs.push_back(std::move(job));
  }

  if (abandoned()) return out;
  if (toRead > 0) {
    RecognizerPool::Lease lease = RecognizerPool::checkout(pool, toRead);
    std::vector<std::thread> threads;
    // Room first: a growth failing while threads run would end the process
    // with them joinable.
    threads.reserve(toRead);
    std::size_t engine = 0;
    for (RegionJob& job : jobs) {
      if (!job.onImage) continue;
      Recognizer* e = engine < lease.size() ? &lease[engine] : nullptr;
      ++engine;
      // Abandoned, a recognition stops within a word instead of at its end.
      if (e) e->stopWhen({std::chrono::milliseconds(0), request.abandoned});
      if (toRead == 1) {
        work(job, e, scale, request.up);
        continue;
      }
      try {
        threads.emplace_back(work, std::ref(job), e, scale, request.up);
      } catch (const std::system_error&) {
        work(job, e, scale, request.up);  // no thread to be had: here, then
      }
    }
    for (std::thread& t : threads) t.join();
  }

  for (RegionJob& job : jobs) {
    if (!job.onImage) {
      out.lines[*job.name] = {};
      continue;
    }
    if (*job.name == "msgs") out.blocks = std::move(job.blocks);
    if (job.recognition.error) {
      out.error = job.recognition.error;
      break;
    }
    std::vector<Line>& lines = out.lines[*job.name];
    for (Observation& o : job.recognition.observations) {
      if (!o.best) continue;
      lines.push_back({std::move(o.best->text), o.best->conf, mapNormalisedBox(o.box, job.shown)});
    }
  }
  if (request.alsoRead && !out.error && !abandoned()) request.alsoRead(image, scale, out, pool);
  return out;
}

}  // namespace dunlin
