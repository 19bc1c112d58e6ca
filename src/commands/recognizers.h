// The text recognizers the commands read with.
#pragma once

#include <memory>

#include "host/context.h"
#include "vision/tesseract_recognizer.h"

namespace dunlin::commands {

// The context's warm engines, made by the first command that needs them.
inline const std::shared_ptr<RecognizerPool>& recognizers(Context& ctx) {
  if (!ctx.recognizers) ctx.recognizers = makeTesseractPool();
  return ctx.recognizers;
}

}  // namespace dunlin::commands
