// Starting a child process for a test: owned argv and environment arrays, and
// SIGPIPE back at its default in the child (the test process ignores it, so
// that a child that stops reading cannot end the test).
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace dunlin::testing {

// This process's environment with `extra` set on top, as "KEY=value" strings.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra);

// Starts argv[0] with the file actions given; throws when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const posix_spawn_file_actions_t* actions);

}  // namespace dunlin::testing
