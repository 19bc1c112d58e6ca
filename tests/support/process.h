// Runs a program of this project as a child process, for process-level tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace dunlin::testing {

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};

// Runs argv with `input` on standard input (closed after it), extra
// environment variables set, and waits at most `timeoutSeconds` (then kills
// it and reports status -1).
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = "",
                         const std::map<std::string, std::string>& env = {},
                         double timeoutSeconds = 60);

// The outcome lines of a run, one string each.
std::vector<std::string> lines(const std::string& text);

}  // namespace dunlin::testing
