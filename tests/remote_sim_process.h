// A dunlin-sim process for process-level tests: started with a ready pipe,
// waited on until it listens, stopped or killed at will.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dunlin::testing {

class SimProcess {
 public:
  // Runs `program` with `args` and "--ready-fd 3"; stderr goes to `errFile`.
  SimProcess(const std::string& program, const std::vector<std::string>& args,
             const std::string& errFile, const std::map<std::string, std::string>& env = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The line the simulator writes once it listens (its socket path), or
  // nullopt when it ends (or says nothing for `timeoutSeconds`) first.
  std::optional<std::string> waitReady(double timeoutSeconds = 30);
  void signal(int sig);
  // Stops it (SIGSTOP) and waits until it is stopped; false if it never is.
  bool pause(double timeoutSeconds = 10);
  // Its exit status (128 + signal when killed), or -1 after the time-out.
  int wait(double timeoutSeconds = 30);
  pid_t pid() const { return pid_; }
  std::string errors() const;

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  std::string errFile_;
  std::optional<int> status_;
};

}  // namespace dunlin::testing
