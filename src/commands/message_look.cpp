#include "commands/message_look.h"

#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "host/capture_lock.h"
#include "vision/capture_thread.h"
#include "vision/image_cut.h"
#include "vision/image_limits.h"
#include "vision/window_choice.h"

namespace dunlin {
namespace {

// What one look shares with its capture thread; an abandoned thread writes
// only here.
struct LookBox {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::optional<Bitmap> pixels;
};

constexpr std::chrono::milliseconds oneShotLockWait{2000};

int pixels(double points, double scale) {
  const double v = std::trunc(points * scale);
  return v >= 1 && v <= maxImageSide ? static_cast<int>(v) : 0;
}

std::optional<Bitmap> capture(Platform& desktop, const Rect& region) {
  ShareableContent content = desktop.shareableContent();
  if (content.error) return std::nullopt;
  std::optional<ShareableWindow> window = receptionWindow(content.windows);
  if (!window || !window->onScreen) return std::nullopt;
  const double scale = desktop.pixelScale(*window);
  const int width = pixels(window->frame.width, scale);
  const int height = pixels(window->frame.height, scale);
  if (width == 0 || height == 0) return std::nullopt;
  Capture shot = desktop.captureWindow(*window, width, height);
  const Bitmap& img = shot.image;
  if (shot.error || img.width < 0 || img.height < 0 ||
      img.rgba.size() != static_cast<std::size_t>(img.width) * img.height * 4)
    return std::nullopt;
  return cutBitmap(img,
                   {region.x * scale, region.y * scale, region.w() * scale, region.h() * scale});
}

// The lock as the run mode holds it; -1 in `release` when this look has
// nothing of its own to release. False: busy.
bool takeLock(State& state, int& release) {
  release = -1;
  if (!state.serveMode) {
    // Another process's capture ends within moments: wait for it a little
    // rather than lose the evidence.
    const auto until = std::chrono::steady_clock::now() + oneShotLockWait;
    release = tryCaptureLock(state.captureLockPath);
    while (release < 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      release = tryCaptureLock(state.captureLockPath);
    }
    return release >= 0;
  }
  if (state.lifeLock < 0) state.lifeLock = tryCaptureLock(state.captureLockPath);
  return state.lifeLock >= 0;
}

}  // namespace

std::optional<Bitmap> lookAtMessages(Platform& desktop, State& state, const Rect& region,
                                     std::chrono::milliseconds limit) {
  int release = -1;
  if (!takeLock(state, release)) return std::nullopt;
  std::shared_ptr<LookBox> box;
  try {
    box = std::make_shared<LookBox>();
    runOnCaptureThread([box, &desktop, region, release] {
      std::optional<Bitmap> shot;
      try {
        shot = capture(desktop, region);
      } catch (...) {
        shot.reset();
      }
      releaseCaptureLock(release);
      captureHandedOver();  // before the caller can ask for the next look
      {
        std::lock_guard lock(box->mu);
        box->pixels = std::move(shot);
        box->done = true;
      }
      box->cv.notify_all();
    });
  } catch (const std::exception&) {
    releaseCaptureLock(release);
    return std::nullopt;
  }
  std::unique_lock lock(box->mu);
  if (!box->cv.wait_for(lock, limit, [&] { return box->done; })) return std::nullopt;
  return std::move(box->pixels);
}

}  // namespace dunlin
