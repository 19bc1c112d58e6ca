// Test and benchmark programs live in folders below the top of the build
// tree, where the engine module is built: they may load it from there.
#include "vision/tesseract_recognizer.h"

namespace {

[[maybe_unused]] const bool allowed = (dunlin::allowEngineModuleIn(DUNLIN_ENGINE_DIR), true);

}  // namespace
