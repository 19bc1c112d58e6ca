// The text recognizers the commands read with.
#pragma once

#include <memory>

#include "commands/context.h"
#include "vision/tesseract_recognizer.h"

namespace dunlin::commands {

// The context's warm engines, made by the first command that needs them; a
// serve worker's also remember what each band of a region read.
inline const std::shared_ptr<RecognizerPool>& recognizers(Context& ctx) {
  if (!ctx.recognizers) ctx.recognizers = makeReadingPool(ctx.state.serveMode);
  return ctx.recognizers;
}

}  // namespace dunlin::commands
