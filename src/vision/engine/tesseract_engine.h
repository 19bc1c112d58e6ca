// The boundary of the engine module. The engine and its libraries are loaded
// only when a process first recognises text: linked in, they took most of the
// start-up time of every command (some sixty libraries to map and relocate).
#pragma once

#include "vision/recognizer.h"
#include "vision/tesseract_options.h"

namespace dunlin {

inline constexpr char engineModuleFile[] = "libdunlin_tesseract.so";

// The module's one export. Its name carries a version, raised whenever
// Recognizer, Bitmap or TesseractOptions change shape, so that a module of
// another build is refused instead of misread.
inline constexpr char engineFactorySymbol[] = "dunlin_tesseract_engine_v4";

// A new engine, owned by the caller; null when one could not be made.
using EngineFactory = Recognizer* (*)(const TesseractOptions&) noexcept;

}  // namespace dunlin
