// One recognition bounded in time as a whole: engine load, enlargement and
// the engine's page layout included, which no stop request can interrupt
// (a page of text-like noise keeps the layout busy for minutes).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "vision/recognizer.h"
#include "vision/recognizer_pool.h"

namespace dunlin {

// Readings that outlived their caller's wait and still run at most this many
// at once: each holds an engine and its image until the engine gives up.
inline constexpr int strayReadingsKept = 2;

// The error of a reading refused because strayReadingsKept are still running.
inline constexpr char recognitionBusy[] = "recognition-busy";

// Runs `read` with an engine of `pool` on a thread of its own and waits for
// it until `deadline`. Past it, answers recognitionTimeout and leaves the
// reading to end on its own (its engine is asked to stop, and returns to the
// pool when it has); with strayReadingsKept such readings still running, it
// answers recognitionBusy without reading. "text recognition unavailable"
// without an engine; never throws.
Recognition readWithin(const std::shared_ptr<RecognizerPool>& pool,
                       std::function<Recognition(Recognizer&)> read,
                       std::chrono::steady_clock::time_point deadline);

// How many readings outlived their caller's wait and are still running.
int strayReadings();

}  // namespace dunlin
