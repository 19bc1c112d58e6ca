#include "vision/ocr.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "base/mutex.h"
#include "vision/capture.h"
#include "vision/capture_heap.h"
#include "vision/capture_thread.h"

namespace dunlin {
namespace {

// What one call shares with its capture thread, and nothing else: a capture
// abandoned after a time-out writes only here, into a box nobody reads.
struct CallBox {
  Mutex mu;
  std::condition_variable cv;
  bool done DUNLIN_GUARDED_BY(mu) = false;
  CaptureResult result DUNLIN_GUARDED_BY(mu);
};

void giveBack(const CaptureRelease& release) noexcept {
  if (!release) return;
  try {
    release();
  } catch (...) {
  }
}

OcrResult run(Platform& desktop, const std::shared_ptr<RecognizerPool>& pool,
              const CaptureLockPolicy& takeLock, const Regions& regions, double up,
              const std::vector<Rect>& crops, std::chrono::milliseconds limit, AlsoRead alsoRead) {
  // Taken here, on the calling thread, so that only this thread ever touches
  // the caller's lock state; the capture thread owns just the release it is
  // handed, and runs it when it finishes, however late.
  std::optional<CaptureRelease> release;
  try {
    release = takeLock ? takeLock() : std::optional<CaptureRelease>(CaptureRelease());
  } catch (const CaptureLockFailure& e) {
    return {{}, e.why, {}, {}};
  }
  if (!release) return {{}, "capture-busy", {}, {}};

  std::shared_ptr<CallBox> box;
  std::shared_ptr<std::atomic<bool>> abandoned;
  try {
    box = std::make_shared<CallBox>();
    abandoned = std::make_shared<std::atomic<bool>>(false);
    const bool started = runOnCaptureThread(
        [box, &desktop,
         request = CaptureRequest{regions, up, crops, abandoned, std::move(alsoRead)}, pool = pool,
         release = *release]() mutable {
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
          // Let go while still counted at work: a caller that gave up may
          // have let go of the pool already, and its end here runs engine
          // code that must not outlive the count.
          pool.reset();
          request.alsoRead = nullptr;
          giveBack(release);
          captureHandedOver();  // before the caller can ask for the next capture
          {
            MutexLock lock(box->mu);
            box->result = std::move(result);
            box->done = true;
          }
          box->cv.notify_all();
          releaseCaptureHeap();  // after the caller has its result
        });
    if (!started) {
      giveBack(*release);
      return {{}, captureStalled, {}, {}};
    }
  } catch (const std::exception& e) {
    giveBack(*release);
    return {{}, std::string("capture failed: ") + e.what(), {}, {}};
  }

  UniqueLock lock(box->mu);
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!box->done && box->cv.wait_until(lock.native(), until) == std::cv_status::no_timeout) {
  }
  if (!box->done) {
    abandoned->store(true);  // it stops at its next step
    return {{}, "capture-timeout", {}, {}};
  }
  CaptureResult result = std::move(box->result);
  lock.unlock();
  return {std::move(result.lines), std::move(result.error), std::move(result.blocks),
          std::move(result.crops)};
}

}  // namespace

OcrResult ocr(Platform& desktop, const std::shared_ptr<RecognizerPool>& pool,
              const CaptureLockPolicy& takeLock, const Regions& regions, double up,
              const std::vector<Rect>& crops, std::chrono::milliseconds limit, AlsoRead alsoRead) {
  try {
    return run(desktop, pool, takeLock, regions, up, crops, limit, std::move(alsoRead));
  } catch (const std::exception& e) {
    return {{}, std::string("capture failed: ") + e.what(), {}, {}};
  }
}

}  // namespace dunlin
