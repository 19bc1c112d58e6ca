#include "vision/engine/tesseract_engine.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "vision/engine/levels.h"
#include "vision/hide_pictures.h"
#include "vision/image_scale.h"
#include "vision/memory_headroom.h"
#include "vision/pix.h"

namespace dunlin {
namespace {

// The engine's matrix code runs OpenMP teams of its own; we run regions on
// threads of our own instead, and nested teams would only contend for the
// cores (measured: much more processor time for no gain in wall time;
// snapshot's documentation, Cost).
// The runtime reads its thread limit once, as it loads, before any code of
// ours runs; so teams are switched off with the active-levels setting, which
// belongs to the calling thread and is honoured at any time: it is set on
// every thread that recognises. Looked up at run time: the runtime comes with
// the engine's library, and we do not build with OpenMP ourselves.
// This module is loaded with a scope of its own, where the process-wide
// lookup cannot see the runtime; it is asked for by name among what is loaded.
void singleThreadedOpenMp() {
  using SetLevels = void (*)(int);
  static const SetLevels set = [] {
    void* f = ::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels");
    if (!f)
      if (void* gomp = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD))
        f = ::dlsym(gomp, "omp_set_max_active_levels");
    return reinterpret_cast<SetLevels>(f);
  }();
  if (set) set(0);
}

// Settings of the engine's libraries that belong to the whole process, made
// once as the module is loaded (before any engine exists, on the thread that
// loads it), never by an engine at work: engines initialise and recognise on
// region threads of their own, which read these settings.
// - Tesseract's "debug_file" is one global parameter: its diagnostics would
//   otherwise reach standard error.
// - Leptonica's message severity is one global variable: failures come back as
//   null results, and its messages would be the only thing this system ever
//   printed besides its outcome line.
[[maybe_unused]] const bool quietLibraries = [] {
  quietLeptonica();
  tesseract::TessBaseAPI api;
  api.SetVariable("debug_file", "/dev/null");
  return true;
}();

struct Chars {
  char* p;
  ~Chars() { delete[] p; }
};

// Text without trailing line breaks and spaces; an all-blank line is empty.
std::string trimmedText(const char* raw) {
  std::string s = raw ? raw : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return s.substr(start);
}

// The most common level of an 8-bit image (the lightest of equals).
int pageLevelOf(Pix& grey) {
  NumaPtr hist(pixGetGrayHistogram(&grey, 1));
  int page = 255;
  float most = 0;
  for (int v = 255; hist && v >= 0; --v) {
    float n = 0;
    numaGetFValue(hist.get(), v, &n);
    if (n > most) {
      most = n;
      page = v;
    }
  }
  return page;
}

// The engine asks this after every word (and at other points of its work):
// a page of text-like noise can take it minutes, and a serve worker answers
// nothing meanwhile.
struct StopCheck {
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<bool>* cancelled = nullptr;
  bool timedOut = false, wasCancelled = false;

  bool now() {
    if (cancelled && cancelled->load()) wasCancelled = true;
    if (std::chrono::steady_clock::now() >= deadline) timedOut = true;
    return timedOut || wasCancelled;
  }
};

class TesseractRecognizer : public Recognizer {
 public:
  explicit TesseractRecognizer(TesseractOptions options) : options_(std::move(options)) {}
  ~TesseractRecognizer() override {
    if (api_) api_->End();
  }

  Recognition recognize(const Bitmap& image, double pixelsPerPoint) override {
    return read(image, pixelsPerPoint, image.width, image.height, {});
  }

  // Only the luminance is read, so only the luminance is enlarged: a quarter
  // of the memory of an enlarged colour image, and far less of the time
  // (snapshot's documentation, Cost, has the figures).
  Recognition recognizeEnlarged(const Bitmap& image, int width, int height,
                                double pixelsPerPoint) override {
    return read(image, pixelsPerPoint, width, height, {});
  }

  Recognition recognizeAs(const Bitmap& image, int width, int height, double pixelsPerPoint,
                          const Reading& reading) override {
    return read(image, pixelsPerPoint, width, height, reading);
  }

 private:
  Recognition read(const Bitmap& image, double pixelsPerPoint, int width, int height,
                   const Reading& reading) {
    singleThreadedOpenMp();
    if (std::optional<std::string> err = ready()) return {*err, {}};
    if (image.empty()) return {};
    PixPtr colour = toPix(image);
    if (!colour) return {"text recognition: out of memory", {}};
    PixPtr grey(pixConvertRGBToLuminance(colour.get()));
    if (!grey) return {"text recognition: out of memory", {}};
    colour.reset();
    // The page's level, at source size (the enlargement only blends levels
    // the source has): one histogram for the stretch and the picture hiding.
    const int page = reading.pageLevel >= 0 ? reading.pageLevel : pageLevelOf(*grey);
    double ppp = pixelsPerPoint;
    if (width != image.width || height != image.height)
      if (PixPtr big = resamplePix(grey.get(), width, height)) {
        grey = std::move(big);
        ppp = pixelsPerPoint * width / image.width;
      }
    if (options_.hidePictures) hidePicturesIn(image, pixelsPerPoint, *grey, ppp, page);
    if (options_.stretchLevels) stretchLevels(*grey, page);

    api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(
        reading.pageSegMode >= 0 ? reading.pageSegMode : options_.pageSegMode));
    api_->SetImage(grey.get());
    if (options_.sourceResolution) {
      // A point is 1/72 inch on the systems this reads screenshots of.
      const double ppi = std::clamp(72.0 * ppp, 70.0, 2400.0);
      api_->SetSourceResolution(static_cast<int>(std::lround(ppi)));
    }
    StopCheck check{stop_.budget.count() > 0 ? std::chrono::steady_clock::now() + stop_.budget
                                             : std::chrono::steady_clock::time_point::max(),
                    stop_.cancelled.get()};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* c, int) { return static_cast<StopCheck*>(c)->now(); };
    monitor.cancel_this = &check;
    if (stop_.budget.count() > 0)
      monitor.set_deadline_msecs(
          static_cast<std::int32_t>(std::min<std::int64_t>(stop_.budget.count(), INT32_MAX)));
    const int status = api_->Recognize(&monitor);
    // What the engine found before it stopped is a part of the page at most.
    if (check.wasCancelled || check.timedOut || monitor.deadline_exceeded()) {
      api_->Clear();
      return {check.wasCancelled ? recognitionCancelled : recognitionTimeout, {}};
    }
    if (status != 0) {
      api_->Clear();
      return {"text recognition failed", {}};
    }
    Recognition out;
    const double W = pixGetWidth(grey.get()), H = pixGetHeight(grey.get());
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
      do {
        Chars raw{it->GetUTF8Text(tesseract::RIL_TEXTLINE)};
        std::string text = trimmedText(raw.p);
        if (text.empty()) continue;  // the engine reports blank lines too
        int l = 0, t = 0, r = 0, b = 0;
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) continue;
        const double conf = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0, 0.0, 1.0);
        Observation o;
        o.best = Candidate{std::move(text), conf};
        o.box = {l / W, 1 - b / H, (r - l) / W, (b - t) / H};
        out.observations.push_back(std::move(o));
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api_->Clear();
    return out;
  }

  // nullopt when the engine is initialised, else why it is not.
  std::optional<std::string> ready() {
    if (api_) return std::nullopt;
    if (initFailed_) return "text recognition unavailable: no " + options_.languages + " data";
    // Asked again at the next recognition: memory may have been given back.
    if (std::optional<std::string> shortOf = memoryShortOf(engineMemoryNeed))
      return "text recognition unavailable: " + *shortOf;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Settings read only as the model loads: without the word lists, a load
    // takes about a quarter less.
    std::vector<std::string> names, values;
    if (!options_.wordLists)
      for (const char* list : {"load_system_dawg", "load_freq_dawg", "load_punc_dawg",
                               "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg"}) {
        names.push_back(list);
        values.push_back("0");
      }
    if (api->Init(nullptr, options_.languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                  &values, false) != 0) {
      initFailed_ = true;
      return ready();
    }
    api->SetPageSegMode(static_cast<tesseract::PageSegMode>(options_.pageSegMode));
    api_ = std::move(api);
    return std::nullopt;
  }

  TesseractOptions options_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  bool initFailed_ = false;
};

}  // namespace

}  // namespace dunlin

extern "C" __attribute__((visibility("default"))) dunlin::Recognizer* dunlin_tesseract_engine_v4(
    const dunlin::TesseractOptions& options) noexcept {
  static_assert(std::is_same_v<decltype(&dunlin_tesseract_engine_v4), dunlin::EngineFactory>);
  try {
    return new dunlin::TesseractRecognizer(options);
  } catch (...) {
    return nullptr;
  }
}
