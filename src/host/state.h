// The process-wide state of one dunlin process, made once at start.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/geometry.h"

namespace dunlin {

class RecognizerPool;

struct State {
  // The parameters of the command being handled; set and cleared by handle().
  std::optional<nlohmann::json> currentParams;
  // What readParams() read from standard input for the command being handled
  // (one-shot mode); set by readParams(), cleared by handle().
  std::optional<nlohmann::json> inputParams;
  std::string captureLockPath;
  bool serveMode = false;
  int lifeLock = -1;  // the capture lock held for the life of a serve process
  std::vector<Rect> lastBlocks;
  std::vector<std::string> lastCrops;
  std::string cmd;
  // Warm text recognizers, kept for the life of the process.
  std::shared_ptr<RecognizerPool> recognizers;
  // The engine that reads unread badges' digits, made when first needed.
  std::shared_ptr<RecognizerPool> digitRecognizers;
};

// "/tmp/dunlin-capture-<real uid>.lock"
std::string captureLockPathForUser();

// Initial state for a process whose command word is `cmd`.
State initialState(std::string cmd);

}  // namespace dunlin
