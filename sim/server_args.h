// The command line of dunlin-sim.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dunlin::sim {

struct SimArgs {
  enum class Mode {
    listen,    // serve until stopped
    runUnder,  // serve a private socket while one command runs
    control,   // send one control request to a running simulator
    help,
  };
  Mode mode = Mode::listen;
  std::optional<std::string> scene;   // scene file; the embedded scene when absent
  std::optional<std::string> socket;  // listen/control path; the default when absent
  std::optional<int> readyFd;         // told the socket path once listening
  bool virtualClock = false;          // time moves only when a client sleeps or advances it
  std::vector<std::string> command;   // run-under: the program and its arguments
  std::string request;                // control: the JSON text
};

struct ParsedArgs {
  std::optional<SimArgs> args;
  std::string error;  // why the command line was refused
};

// The arguments after the program name.
ParsedArgs parseSimArgs(const std::vector<std::string>& argv);

extern const char* const simUsage;

}  // namespace dunlin::sim
