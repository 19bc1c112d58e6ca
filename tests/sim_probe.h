// Helpers of the simulated desktop's tests. Windows are read with the
// system's own element access, walk, catalogue and inspection, so a test
// checks that a generated window reads the way the model says.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/walk.h"
#include "reception/inspect.h"
#include "seam/platform.h"

namespace dunlin {
// Readable rectangles in test failures.
void PrintTo(const Rect& r, std::ostream* os);
}  // namespace dunlin

namespace dunlin::simtest {

// Equal up to the rounding of adding and taking away an origin.
bool near(const Rect& a, const Rect& b);

// The reception window as the system inspects it.
Reception inspect(Platform& p, const Element& win);

// The titles of a sheet's buttons.
std::vector<std::string> titles(const std::vector<SheetButton>& buttons);

// The window catalogue of a process.
Windows windows(Platform& p, std::int32_t pid);

// A desktop on the virtual clock; fails the test when the scene is refused.
std::unique_ptr<sim::Desktop> load(const nlohmann::json& scene);

// The element at a path of the generated tree ("win1/input").
Element element(sim::Desktop& d, const std::string& path);

// The event log, optionally without the time stamps.
nlohmann::json events(sim::Desktop& d, bool withTimes = true);

// The live state, and the first window of its first application.
nlohmann::json state(sim::Desktop& d);
nlohmann::json firstWindow(sim::Desktop& d);

// A minimal scene with one workbench app (pid 4242) whose windows are given.
nlohmann::json sceneWith(nlohmann::json windows);

}  // namespace dunlin::simtest
