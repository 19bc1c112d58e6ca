// What a command runs with: the desktop, the process state, where one-shot
// parameters come from, and the warm text recognizers. The run mode fills
// it; a command needs nothing else of the run mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commands/state.h"
#include "seam/platform.h"
#include "vision/recognizer_pool.h"

namespace dunlin {

struct OpenJournal;

struct Context {
  Platform& desktop;
  State& state;
  // Reads standard input to its end (one-shot parameters).
  std::function<std::string()> readInput;
  // Made by the first command that recognises text; kept for the life of the
  // context (of the process, at the entry point).
  std::shared_ptr<RecognizerPool> recognizers = nullptr;
  // The engine that reads unread badges' digits, made when first needed.
  std::shared_ptr<RecognizerPool> digitRecognizers = nullptr;
  // Between the looks of a long command (wait): told how far it has come
  // (milliseconds waited of the most it will wait), answers whether to go
  // on. Unset: it goes on.
  std::function<bool(std::int64_t done, std::int64_t total)> onLook = nullptr;
  // The journal of keyed sends, opened by the first command that needs it.
  std::shared_ptr<OpenJournal> journal = nullptr;
};

}  // namespace dunlin
