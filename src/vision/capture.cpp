#include "vision/capture.h"

#include <cmath>

#include "seam/pixel_store.h"
#include "vision/image_limits.h"
#include "vision/window_choice.h"

namespace dunlin {
namespace {

CaptureResult failure(std::string error) {
  CaptureResult r;
  r.error = std::move(error);
  return r;
}

// A frame side times the scale, truncated; 0 when it is no usable size.
int pixels(double points, double scale) {
  const double v = std::trunc(points * scale);
  return v >= 1 && v <= maxImageSide ? static_cast<int>(v) : 0;
}

}  // namespace

CaptureResult captureReception(Platform& desktop, const CaptureRequest& request,
                               const std::shared_ptr<RecognizerPool>& pool) {
  ShareableContent content = desktop.shareableContent();
  if (content.error) return failure(*content.error);
  std::optional<ShareableWindow> window = receptionWindow(content.windows);
  if (!window) return failure("no-reception-window");
  if (!window->onScreen) return failure("window-not-on-screen");
  if (pool && !request.regions.empty()) pool->warmUp();  // engines load while the picture is taken
  const double scale = desktop.pixelScale(*window);
  const int width = pixels(window->frame.width, scale);
  const int height = pixels(window->frame.height, scale);
  if (width == 0 || height == 0) return failure("window-has-no-size");
  Capture shot = desktop.captureWindow(*window, width, height);
  if (shot.error) return failure(*shot.error);
  const Bitmap& img = shot.image;
  if (img.width < 0 || img.height < 0 ||
      img.rgba.size() != static_cast<std::size_t>(img.width) * img.height * 4)
    return failure("the screenshot came back malformed");
  CaptureResult out = readScreenshot(shot.image, scale, request, pool);
  keepPixels(std::move(shot.image.rgba));
  return out;
}

}  // namespace dunlin
