#include "commands/message_look.h"

#include <memory>
#include <thread>

#include "commands/capture_policy.h"
#include "vision/image_cut.h"
#include "vision/ocr.h"

namespace dunlin {
namespace {

constexpr std::chrono::milliseconds oneShotLockWait{2000};
constexpr std::chrono::milliseconds lockRetry{50};

// The run mode's lock; one-shot, a lock another process holds is tried again
// for a little while: its capture ends within moments, and without this
// look the caller has no evidence.
CaptureLockPolicy patientLock(State& state) {
  CaptureLockPolicy take = captureLockPolicy(state);
  if (state.serveMode) return take;
  return [take]() -> std::optional<CaptureRelease> {
    const auto until = std::chrono::steady_clock::now() + oneShotLockWait;
    for (;;) {
      std::optional<CaptureRelease> held = take();
      if (held || std::chrono::steady_clock::now() >= until) return held;
      std::this_thread::sleep_for(lockRetry);
    }
  };
}

}  // namespace

std::optional<Bitmap> lookAtMessages(Platform& desktop, State& state, const Rect& region,
                                     std::chrono::milliseconds limit) {
  // A capture like any other, which reads nothing but cuts the region out of
  // its screenshot; what the cut keeps is read only after a successful wait.
  auto seen = std::make_shared<std::optional<Bitmap>>();
  AlsoRead cut = [seen, region](const Bitmap& image, double scale, const CaptureResult&,
                                const std::shared_ptr<RecognizerPool>&) {
    *seen = cutBitmap(image,
                      {region.x * scale, region.y * scale, region.w() * scale, region.h() * scale});
  };
  OcrResult shot = ocr(desktop, nullptr, patientLock(state), {}, 1, {}, limit, std::move(cut));
  if (shot.error) return std::nullopt;
  return std::move(*seen);
}

}  // namespace dunlin
