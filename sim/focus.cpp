/*
 * Finds and moves the keyboard focus among an app's windows. Both automatic moves go through
 * giveFocus, which clears every window before marking one.
 */
#include "focus.h"

namespace dunlin::sim {

Window* focusedWindow(App& app) {
  for (Window& w : app.windows)
    if (w.shown && w.focused) return &w;
  return nullptr;
}

bool modalShown(const App& app) {
  for (const Window& w : app.windows)
    if (const auto* d = std::get_if<DialogScene>(&w.content); d && w.shown && !w.minimized)
      if (d->modal == true) return true;
  return false;
}

void giveFocus(App& app, Window& win) {
  for (Window& other : app.windows) other.main = other.focused = false;
  win.main = win.focused = true;
}

void focusAppeared(const Scene& before, Scene& after) {
  for (App& app : after.apps)
    for (Window& w : app.windows) {
      // Windows are matched by id, so one that was already shown takes no focus again; if several
      // appear together, the last in order keeps it.
      if (!w.takesFocus || !w.shown) continue;
      const Window* was = windowOfId(before, w.id);
      if (!was || !was->shown) giveFocus(app, w);
    }
}

void refocus(App& app) {
  // Does nothing while a shown window still has focus.
  if (!app.focusRouting || focusedWindow(app)) return;
  for (Window& w : app.windows)
    if (w.shown && std::holds_alternative<ReceptionScene>(w.content)) {
      giveFocus(app, w);
      return;
    }
}

}  // namespace dunlin::sim
