#include "desktop/keys.h"

#include <algorithm>

#include "desktop/catalogue.h"

namespace dunlin {
namespace {

void pressKey(Platform& p, std::int32_t pid, std::uint16_t code,
              std::optional<std::uint64_t> flags) {
  p.postKeyEvent(pid, code, true, flags);
  p.sleepMicros(60000);
  p.postKeyEvent(pid, code, false, flags);
}

}  // namespace

void postKey(Platform& p, std::int32_t pid, std::uint16_t code, std::uint64_t flags) {
  pressKey(p, pid, code, flags);
}

void returnKey(Platform& p, std::int32_t pid) { pressKey(p, pid, keyReturn, std::nullopt); }

void sleepMs(Platform& p, std::int64_t ms) {
  ms = std::clamp<std::int64_t>(ms, 0, maxSleepMs);
  if (ms > 0) p.sleepMicros(static_cast<std::uint32_t>(ms * 1000));
}

void focusReception(Platform& p, const Element& win) {
  std::optional<App> app = appElement(p);
  if (!app) return;
  p.setAttribute(win, "AXMain", AxValue{AxNumber::boolean(true)});
  p.setAttribute(app->el, "AXFocusedWindow", AxValue{win});
}

}  // namespace dunlin
