#include "vision/ocr.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "host/capture_lock.h"
#include "vision/capture.h"
#include "vision/tesseract_recognizer.h"

namespace dunlin {
namespace {

// What one call shares with its capture thread, and nothing else: a capture
// abandoned after a time-out writes only here, into a box nobody reads.
struct CallBox {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  CaptureResult result;
};

// The capture lock as the run mode asks for it: -1 in `release` when the
// capture has nothing of its own to release afterwards. False: busy.
bool takeCaptureLock(State& state, int& release) {
  release = -1;
  if (!state.serveMode) {
    release = tryCaptureLock(state.captureLockPath);
    return release >= 0;
  }
  if (state.lifeLock >= 0) return true;
  state.lifeLock = tryCaptureLock(state.captureLockPath);  // kept for life once held
  return state.lifeLock >= 0;
}

OcrResult run(Platform& desktop, State& state, const Regions& regions, double up,
              const std::vector<Rect>& crops, std::chrono::milliseconds limit, AlsoRead alsoRead) {
  state.lastBlocks.clear();
  state.lastCrops.clear();
  // Taken here, on the command thread, so that only this thread ever touches
  // the process state; the capture thread owns just the descriptor it is
  // handed, and releases it when it finishes, however late.
  int release = -1;
  if (!takeCaptureLock(state, release)) return {{}, "capture-busy"};
  if (!state.recognizers) state.recognizers = makeReadingPool(state.serveMode);

  std::shared_ptr<CallBox> box;
  std::shared_ptr<std::atomic<bool>> abandoned;
  try {
    box = std::make_shared<CallBox>();
    abandoned = std::make_shared<std::atomic<bool>>(false);
    std::thread([box, &desktop,
                 request = CaptureRequest{regions, up, crops, abandoned, std::move(alsoRead)},
                 pool = state.recognizers, release] {
      CaptureResult result;
      try {
        result = captureReception(desktop, request, pool);
      } catch (const std::exception& e) {
        result = CaptureResult{};
        result.error = e.what();
      } catch (...) {
        result = CaptureResult{};
        result.error = "capture failed";
      }
      releaseCaptureLock(release);
      {
        std::lock_guard lock(box->mu);
        box->result = std::move(result);
        box->done = true;
      }
      box->cv.notify_all();
    }).detach();
  } catch (const std::exception& e) {
    releaseCaptureLock(release);
    return {{}, std::string("capture failed: ") + e.what()};
  }

  std::unique_lock lock(box->mu);
  if (!box->cv.wait_for(lock, limit, [&] { return box->done; })) {
    abandoned->store(true);  // it stops at its next step
    return {{}, "capture-timeout"};
  }
  CaptureResult result = std::move(box->result);
  lock.unlock();
  state.lastBlocks = std::move(result.blocks);
  state.lastCrops = std::move(result.crops);
  return {std::move(result.lines), std::move(result.error)};
}

}  // namespace

OcrResult ocr(Platform& desktop, State& state, const Regions& regions, double up,
              const std::vector<Rect>& crops, std::chrono::milliseconds limit, AlsoRead alsoRead) {
  try {
    return run(desktop, state, regions, up, crops, limit, std::move(alsoRead));
  } catch (const std::exception& e) {
    return {{}, std::string("capture failed: ") + e.what()};
  }
}

}  // namespace dunlin
