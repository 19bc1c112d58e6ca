#include "vision/tesseract_recognizer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/mutex.h"
#include "vision/band_reader.h"
#include "vision/capture_heap.h"
#include "vision/engine/tesseract_engine.h"
#include "vision/module_trust.h"

namespace dunlin {
namespace {

// Stands in for an engine whose module could not be loaded: every
// recognition fails with the reason, as an engine without its data does.
class Unavailable : public Recognizer {
 public:
  explicit Unavailable(std::string why) : why_("text recognition unavailable: " + std::move(why)) {}
  Recognition recognize(const Bitmap&, double) override { return {why_, {}}; }

 private:
  std::string why_;
};

struct Module {
  EngineFactory make = nullptr;
  std::string error;  // why `make` is null
};

Module openModule(const std::string& path) {
  // Examined and loaded by its real path, so that no link can be turned
  // elsewhere between the two.
  std::string real = path;
  if (char* r = ::realpath(path.c_str(), nullptr)) {
    real = r;
    std::free(r);
  }
  if (std::optional<std::string> refusal = moduleRefusal(real)) return {nullptr, *refusal};
  // A scope of its own: the engine's libraries stay out of the process's
  // symbol lookup. Never closed once its factory is found: engines run its code.
  void* handle = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = ::dlerror();
    return {nullptr, e ? e : path + ": cannot be loaded"};
  }
  if (void* f = ::dlsym(handle, engineFactorySymbol))
    return {reinterpret_cast<EngineFactory>(f), {}};
  ::dlclose(handle);
  return {nullptr, path + ": not an engine module of this build (no " + engineFactorySymbol + ")"};
}

struct Fallback {
  Mutex mu;
  std::string folder DUNLIN_GUARDED_BY(mu);
};

Fallback& fallback() {
  static Fallback f;
  return f;
}

// Beside the running program, else in the folder a test or benchmark program
// allowed. Never from the working directory or the environment: what is
// loaded runs with the caller's rights.
Module openDefaultModule() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::vector<std::filesystem::path> candidates;
  if (!ec) candidates.push_back(exe.parent_path() / engineModuleFile);
  {
    Fallback& f = fallback();
    MutexLock lock(f.mu);
    if (!f.folder.empty()) candidates.push_back(std::filesystem::path(f.folder) / engineModuleFile);
  }
  for (const std::filesystem::path& p : candidates)
    if (::access(p.c_str(), F_OK) == 0) return openModule(p.string());
  return {nullptr, std::string(engineModuleFile) + " not found beside the program"};
}

std::unique_ptr<Recognizer> make(const Module& module, const TesseractOptions& options) {
  if (!module.make) return std::make_unique<Unavailable>(module.error);
  std::unique_ptr<Recognizer> engine(module.make(options));
  if (!engine) throw std::bad_alloc();  // the module's only way to fail
  return engine;
}

}  // namespace

void allowEngineModuleIn(std::string folder) {
  Fallback& f = fallback();
  MutexLock lock(f.mu);
  f.folder = std::move(folder);
}

std::unique_ptr<Recognizer> makeTesseractRecognizer(TesseractOptions options) {
  static const Module module = openDefaultModule();
  return make(module, options);
}

std::unique_ptr<Recognizer> makeTesseractRecognizerFrom(const std::string& modulePath,
                                                        TesseractOptions options) {
  return make(openModule(modulePath), options);
}

std::shared_ptr<RecognizerPool> makeTesseractPool(TesseractOptions options, std::size_t maxIdle) {
  shapeHeapForCaptures();
  return std::make_shared<RecognizerPool>([options] { return makeTesseractRecognizer(options); },
                                          maxIdle);
}

std::shared_ptr<RecognizerPool> makeReadingPool(bool remember, TesseractOptions options,
                                                std::string latinLanguages) {
  std::shared_ptr<LatinReader> latin;
  if (!latinLanguages.empty()) {
    TesseractOptions l = options;
    l.languages = std::move(latinLanguages);
    latin = std::make_shared<LatinReader>(makeTesseractPool(std::move(l), 1));
  }
  // As many warm engines as work at once: the bound, or one per region of
  // the three a snapshot reads.
  // The Chinese model reads every region of the simulator's scenes and the
  // drawn chat window the same without its word lists, and loads faster
  // (snapshot's documentation). The English engine, not measured so, keeps them.
  options.wordLists = false;
  const std::size_t engines = std::max<std::size_t>(readingEngines(), 3);
  std::shared_ptr<RecognizerPool> readers = makeTesseractPool(std::move(options), engines);
  std::shared_ptr<RecognizerPool> pool =
      makeBandPool(readers, remember ? makeWorkerBandCache() : nullptr, std::move(latin));
  // Engines start loading their models as the capture takes its picture,
  // one processor left to the capture: a cold snapshot is faster so on few
  // processors and no slower on more, where regions take over the engines
  // others give back (bench_bands prints both ways).
  pool->setWarmUp([readers, n = readingEngines()] {
    RecognizerPool::prestart(readers, std::max<std::size_t>(n, 2) - 1,
                             [](Recognizer& r) { r.recognize(Bitmap(), 1); });  // the model only
  });
  return pool;
}

}  // namespace dunlin
