// The process-wide state of one dunlin process, made once at start.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dunlin {

struct State {
  // The parameters of the command being handled; set and cleared by handle().
  std::optional<nlohmann::json> currentParams;
  // What readParams() read from standard input for the command being handled
  // (one-shot mode); set by readParams(), cleared by handle().
  std::optional<nlohmann::json> inputParams;
  std::string captureLockPath;
  std::string journalPath;  // the journal of keyed sends
  bool serveMode = false;
  int lifeLock = -1;  // the capture lock held for the life of a serve process
  std::string cmd;
};

// "/tmp/dunlin-capture-<real uid>.lock"
std::string captureLockPathForUser();

// Initial state for a process whose command word is `cmd`.
State initialState(std::string cmd);

}  // namespace dunlin
