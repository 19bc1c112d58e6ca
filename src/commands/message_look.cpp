#include "commands/message_look.h"

#include <memory>

#include "host/capture_policy.h"
#include "vision/image_cut.h"
#include "vision/ocr.h"

namespace dunlin {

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
  OcrResult shot =
      ocr(desktop, nullptr, captureLockPolicy(state), {}, 1, {}, limit, std::move(cut));
  if (shot.error) return std::nullopt;
  return std::move(*seen);
}

}  // namespace dunlin
