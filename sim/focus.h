// Which window of the workbench has the keyboard, for an app with focus
// routing, and what a modal dialog keeps from the reception window.
#pragma once

#include "scene.h"

namespace dunlin::sim {

// The shown window that has the keyboard, or nullptr.
Window* focusedWindow(App& app);

// A shown modal dialog of the app blocks its other windows.
bool modalShown(const App& app);

// Windows that take focus when they appear do so: those shown in `after`
// that `before` had hidden (or did not have).
void focusAppeared(const Scene& before, Scene& after);

// Makes `win` its app's main and focused window.
void giveFocus(App& app, Window& win);

// After the focused window went away, the reception window gets the
// keyboard back (apps with focus routing only).
void refocus(App& app);

}  // namespace dunlin::sim
